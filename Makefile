# Set-up in one command: install what is missing, configure, build, then run or test.
BUILD ?= build
PACKAGES = build-essential cmake ninja-build pkg-config libsdl1.2-dev libjpeg62-turbo-dev \
  libpng-dev libfreetype-dev fonts-dejavu-core libgtest-dev libgmock-dev libbenchmark-dev \
  netpbm sox xvfb xauth

.PHONY: run test build deps clean fuzz

run: build
	./$(BUILD)/syksyw

test: build
	cd $(BUILD) && ctest --output-on-failure -j2

build: deps
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD)

# Installs only what is missing; needs root for apt-get.
deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	fi

# Fuzzing: every target with clang + libFuzzer + ASan + UBSan in build-fuzz,
# each run FUZZ_SECONDS on its seeds in fuzz/corpus/<target>/.
FUZZ_SECONDS ?= 60
fuzz: deps
	@$(MAKE) --no-print-directory deps PACKAGES="clang libclang-rt-14-dev llvm-14"
	fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) build-asan build-fuzz
