# Set-up in one command: install what is missing, configure, build, then run or test.
BUILD ?= build
PACKAGES = build-essential cmake ninja-build pkg-config libsdl1.2-dev libjpeg62-turbo-dev \
  libpng-dev libfreetype-dev fonts-dejavu-core libgtest-dev libgmock-dev libbenchmark-dev \
  netpbm sox xvfb xauth

.PHONY: run test build bench deps clean

run: build
	./$(BUILD)/syksyw

test: build
	cd $(BUILD) && ctest --output-on-failure -j2

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD)

# Every benchmark, in Release, in a build folder of its own.
BENCH_BUILD ?= build-bench
bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BENCH_BUILD) --target benchmarks
	bench/run.sh $(BENCH_BUILD)

# Installs only what is missing; needs root for apt-get.
deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	fi

clean:
	rm -rf $(BUILD) build-asan build-tsan $(BENCH_BUILD)
