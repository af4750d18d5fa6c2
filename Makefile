# Set-up in one command: install what is missing, configure, build, then run or test.
BUILD ?= build
PACKAGES = build-essential cmake ninja-build pkg-config libsdl1.2-dev libjpeg62-turbo-dev \
  libpng-dev libfreetype-dev fonts-dejavu-core libgtest-dev libgmock-dev libbenchmark-dev \
  netpbm sox xvfb xauth
# ccache only speeds rebuilds where it is installed; nothing depends on it.
CMAKE_CONFIG = -G Ninja -DCMAKE_BUILD_TYPE=Release \
  $(if $(shell command -v ccache),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

.PHONY: run test build bench deps clean web serve test-web fuzz test-node-capture install deb screenshots test-aarch64 \
  windows test-windows windows-zip

run: build
	./$(BUILD)/syksyw

test: build
	cd $(BUILD) && ctest --output-on-failure -j2

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_CONFIG)
	cmake --build $(BUILD)

# Installs into PREFIX (DESTDIR= for staging): the demo under games/, the
# tools under bin/, manual pages, desktop entry, icon and metainfo.
PREFIX ?= /usr/local
DIST_PACKAGES = help2man dpkg-dev
install: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(DIST_PACKAGES)"
	cmake -S . -B $(BUILD) $(CMAKE_CONFIG)
	cmake --build $(BUILD)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package, built in its own folder with Debian's build flags
# (hardening) and packed by CPack; the .deb lands in $(BUILD)/. The format
# check is not an error: a template passes literal formats on.
DEB_BUILD ?= build-deb
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
deb: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(DIST_PACKAGES) file"
	cmake -S . -B $(DEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DSYKSY_DEBIAN_PACKAGE=ON -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DCMAKE_STRIP=$(CURDIR)/dist/deb-strip \
	  -DCMAKE_C_FLAGS="$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CFLAGS | sed 's/-Werror=format-security//')" \
	  -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CXXFLAGS | sed 's/-Werror=format-security//')" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)"
	cmake --build $(DEB_BUILD) --target syksy syksyw syksy-capture syksy-asset syksy_data syksy_dist
	rm -f $(DEB_BUILD)/syksy_*.deb $(BUILD)/syksy_*.deb
	cd $(DEB_BUILD) && cpack -G DEB
	mkdir -p $(BUILD) && cp $(DEB_BUILD)/syksy_*.deb $(BUILD)/

# The frames the metainfo shows, into $(BUILD)/screenshots/.
screenshots: build
	cmake --build $(BUILD) --target screenshots

# Every benchmark, in Release, in a build folder of its own.
BENCH_BUILD ?= build-bench
bench: deps
	cmake -S . -B $(BENCH_BUILD) $(CMAKE_CONFIG)
	cmake --build $(BENCH_BUILD) --target benchmarks
	bench/run.sh $(BENCH_BUILD)

# Installs only what is missing; needs root for apt-get.
deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	fi

# The web page: the desktop build makes the content, emcc the rest (web/).
WEB_PACKAGES = emscripten brotli gzip
# The program twice, without and with WebAssembly SIMD: the page loads the
# second from simd/ where the browser has SIMD.
WEB_PAGE_FILES = syksy.js syksy.wasm syksy.wasm.br syksy.wasm.gz syksy.wasm.json
web: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(WEB_PACKAGES)"
	cmake -S . -B $(BUILD) $(CMAKE_CONFIG)
	cmake --build $(BUILD) --target syksy_content
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DSYKSY_DATA_DIR=$(abspath $(BUILD))/data
	NODE_PATH=/usr/share/nodejs cmake --build build-web --target syksy
	NODE_PATH=/usr/share/nodejs cmake --build build-web --target syksy-capture
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build-web-simd -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DSYKSY_DATA_DIR=$(abspath $(BUILD))/data -DSYKSY_WEB_SIMD=ON \
	  -DSYKSY_DEBIAN_SRC=$(abspath build-web)/debian-src
	NODE_PATH=/usr/share/nodejs cmake --build build-web-simd --target syksy
	NODE_PATH=/usr/share/nodejs cmake --build build-web-simd --target syksy-capture
	cmake -E make_directory build-web/simd
	cd build-web-simd && cmake -E copy $(WEB_PAGE_FILES) ../build-web/simd/

# PORT=N to serve elsewhere; the compressed download where the browser takes it.
PORT ?= 8000
serve: web
	python3 web/serve.py --port $(PORT) build-web

# WEB_THROTTLED=report prints the throttled goals instead of checking them;
# WEB_THROTTLE=N slows the CPU N times in place of 4. Then the page on a
# phone, hidden, without sound (Chromium), and one play in Firefox ESR with a
# PulseAudio null sink (Debian's python3 for websockets), its cuts checked
# against their sound; FIREFOX_SYNC=report prints them instead (a busy
# machine starves Firefox's sound). A Firefox play that fails is played once
# more; FIREFOX_PLAY=report says a second failure rather than failing.
WEB_THROTTLED ?= enforce
WEB_THROTTLE ?= 4
FIREFOX_SYNC ?= enforce
FIREFOX_PLAY ?= enforce
WEB_TEST_PACKAGES = chromium firefox-esr pulseaudio python3-websockets
test-web: web
	@$(MAKE) --no-print-directory deps PACKAGES="$(WEB_TEST_PACKAGES)"
	cmake --build $(BUILD) --target syksy-capture
	python3 web/test_web.py --build build-web --capture $(BUILD)/syksy-capture --throttled $(WEB_THROTTLED) \
	  --throttle $(WEB_THROTTLE)
	python3 web/test_page.py --build build-web
	python3 web/test_web_simd.py --build build-web
	/usr/bin/python3 web/test_firefox.py --build build-web --sync $(FIREFOX_SYNC) || \
	  /usr/bin/python3 web/test_firefox.py --build build-web --sync $(FIREFOX_SYNC) || \
	  { [ "$(FIREFOX_PLAY)" = report ] && echo "MISS  Firefox: the play failed twice (reported, not checked)"; }

# The capture tool under Node.js writes what the desktop one writes.
test-node-capture: web
	cmake --build $(BUILD) --target syksy-capture
	web/check_node_capture.sh $(BUILD) build-web build-web-simd

# Fuzzing: every target with clang + libFuzzer + ASan + UBSan in build-fuzz,
# each run FUZZ_SECONDS on its seeds in fuzz/corpus/<target>/.
FUZZ_SECONDS ?= 60
fuzz: deps
	@$(MAKE) --no-print-directory deps PACKAGES="clang libclang-rt-14-dev llvm-14"
	fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

# 64-bit ARM: cross-built with Debian's toolchain and the :arm64 libraries,
# the content from the host build; the tests and a capture under qemu-aarch64,
# whose files must be the host capture's, byte for byte.
ARM_BUILD = build-aarch64
ARM_PACKAGES = g++-aarch64-linux-gnu qemu-user libc6:arm64 libsdl1.2debian:arm64 libpng-dev:arm64 \
  libjpeg62-turbo-dev:arm64 libfreetype-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64
# libsdl1.2-dev is not multiarch: its :arm64 files go into the build folder.
ARM_SDL = $(abspath $(ARM_BUILD))/sdl
test-aarch64: deps
	@dpkg --print-foreign-architectures | grep -qx arm64 || { dpkg --add-architecture arm64 && apt-get update; }
	@$(MAKE) --no-print-directory deps PACKAGES="$(ARM_PACKAGES)"
	@[ -e $(ARM_SDL)/usr/include/SDL/SDL.h ] || { mkdir -p $(ARM_SDL) && cd $(ARM_BUILD) && \
	  apt-get download -o APT::Sandbox::User=root libsdl1.2-dev:arm64 && \
	  dpkg -x libsdl1.2-dev_*_arm64.deb $(ARM_SDL) && rm libsdl1.2-dev_*_arm64.deb; }
	ln -sf /usr/lib/aarch64-linux-gnu/libSDL-1.2.so.0 $(ARM_SDL)/usr/lib/aarch64-linux-gnu/libSDL.so
	cmake -S . -B $(BUILD) $(CMAKE_CONFIG)
	cmake --build $(BUILD) --target syksy_content syksy-capture
	cmake -S . -B $(ARM_BUILD) $(CMAKE_CONFIG) --toolchain cmake/aarch64.cmake \
	  -DSYKSY_SDL_ROOT=$(ARM_SDL) -DSYKSY_DATA_DIR=$(abspath $(BUILD))/data
	cmake --build $(ARM_BUILD)
	cd $(ARM_BUILD) && ctest --output-on-failure -j2
	tests/same_capture.sh $(ARM_BUILD)/capture $(BUILD)/syksy-capture "qemu-aarch64 $(ARM_BUILD)/syksy-capture"

# 64-bit Windows: cross-built with mingw-w64, SDL 1.2, libjpeg-turbo, zlib,
# libpng and googletest built from Debian's sources into the build folder
# (win/deps.sh), the content from the host build. The tests, the programs and
# a capture at every level run under wine; the capture's files must be the
# host capture's, byte for byte.
WIN_BUILD = build-win64
WIN_PACKAGES = g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev make xvfb xauth x11-utils x11-apps \
  netpbm zip unzip
windows: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(WIN_PACKAGES)"
	cmake -S . -B $(BUILD) $(CMAKE_CONFIG)
	cmake --build $(BUILD) --target syksy_content syksy-capture syksyw syksy-asset
	win/deps.sh $(WIN_BUILD)
	cmake -S . -B $(WIN_BUILD) $(CMAKE_CONFIG) --toolchain cmake/mingw64.cmake \
	  -DSYKSY_WIN_DEPS=$(abspath $(WIN_BUILD))/deps -DSYKSY_DATA_DIR=$(abspath $(BUILD))/data \
	  -DSYKSY_SHARED_CONTENT=ON
	win/wine.sh wineboot --init
	cmake --build $(WIN_BUILD)

# A test under wine now and then finishes its work and never exits (a wine
# process keeps its output open): such a test is cut off and run once more.
test-windows: windows
	cd $(WIN_BUILD) && ctest --output-on-failure -j2 --timeout 180 --repeat after-timeout:2
	win/test_windows.sh $(WIN_BUILD) $(BUILD)

# build-win64/syksy-VERSION-win64.zip: programs, SDL.dll, syksy-content.dll, licences, README.txt.
windows-zip: windows
	cmake --build $(WIN_BUILD) --target windows-zip

clean:
	-win/wine.sh --stop
	rm -rf $(BUILD) build-asan build-tsan $(BENCH_BUILD) build-web build-web-plain build-web-simd build-web-bench build-fuzz $(DEB_BUILD) build-clang $(ARM_BUILD) $(WIN_BUILD)
