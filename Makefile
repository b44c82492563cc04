# The two commands of the README: `make run` and `make test`. Both set up what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: setup configure build run test bench demo install package clean

setup:
	@scripts/setup.sh

$(BUILD)/build.ninja: | setup
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: setup $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/songshift

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Measures Songshift against cp, mv, rm and du on generated data; see bench/README.md.
bench: build
	$(BUILD)/bench/songshift_bench $(BENCH_ARGS)
	xvfb-run -a -s "-screen 0 1280x1024x24" $(BUILD)/bench/startup_probe $(BUILD)/songshift

# A small music folder with a playlist, and the program started in it.
demo: build
	scripts/demo.sh $(BUILD)/songshift $(BUILD)/demo

PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package in $(BUILD)/: apt-get install ./$(BUILD)/songshift_*.deb
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
