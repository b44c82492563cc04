# The two commands of the README: `make run` and `make test`. Both set up what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: setup setup-build setup-test setup-package configure build run test bench fuzz demo install \
	package package-reproducible screenshot clean windows test-windows format format-check asan \
	tsan clang clang-build tidy coverage torture

# Each command installs the Debian packages it needs (scripts/setup.sh names the sets): building
# and starting the program, the tests' tools, packaging. `make setup` installs them all.
setup:
	@scripts/setup.sh
setup-build:
	@scripts/setup.sh build
setup-test:
	@scripts/setup.sh test
setup-package:
	@scripts/setup.sh package

# The flags of the last configure, rewritten only when they change: other flags than those
# configure again.
$(shell mkdir -p $(BUILD) && printf '%s\n' '$(CMAKE_FLAGS)' | cmp -s - $(BUILD)/cmake-flags || \
	printf '%s\n' '$(CMAKE_FLAGS)' > $(BUILD)/cmake-flags)

$(BUILD)/build.ninja: $(BUILD)/cmake-flags | setup-build
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)
	@touch $@

configure: setup-build $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program alone: tests, benchmark and tools are not needed to start it.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target songshift
	$(BUILD)/songshift

# Some programs that the tests start write into the real home whatever $HOME says (Mesa under
# Wine): a run fails when it made there what such programs make (tests/support/realhome.sh).
REAL_HOME_CHECK = $(CURDIR)/tests/support/realhome.sh
test: setup-test build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen $(REAL_HOME_CHECK) ctest --output-on-failure -j $(JOBS)

# clang-format with the committed .clang-format over our own C++ files; format-check changes
# nothing and fails on the first file that is off (CI runs it before the tests).
FORMAT_FILES = $(shell find src tests bench tools resources -name '*.cpp' -o -name '*.h' | sort)
format:
	@scripts/setup.sh clang-format-14
	@clang-format-14 -i $(FORMAT_FILES)

format-check:
	@scripts/setup.sh clang-format-14
	@clang-format-14 --dry-run --Werror $(FORMAT_FILES)

# Randomized ends of copies and moves (TORTURE_RUNS tries) onto the disk, a tmpfs, a loop-mounted
# ext4 image and FAT, and power cuts onto trialfs.py --power, the songs changed by another program
# in some: prints a table of what was left per file system and end, and fails when a song was
# lost, half-written or left in two places by an end the program saw. Needs root; not part of
# `make test`.
TORTURE_RUNS ?= 400
torture: setup-test build
	unshare -m --propagation private tests/faults/torture.py \
		$(BUILD)/tests/faults/songshift_faultchild $(TORTURE_RUNS) $(TORTURE_SEED)

# Measures Songshift against cp, mv, rm, du and a bare Qt window on generated data; see
# bench/README.md.
# BENCH_CPUS=11-14 pins the measuring (not the build) to those CPUs; the X server of the
# real-window probes picks its own display.
BENCH_CPUS ?=
BENCH_PIN = $(if $(BENCH_CPUS),taskset -c $(BENCH_CPUS))
# A failed check fails the target once all three have run.
bench: setup-test build
	@status=0; \
	$(BENCH_PIN) $(BUILD)/bench/songshift_bench $(BENCH_ARGS) || status=1; \
	$(BENCH_PIN) scripts/xvfb.sh $(BUILD)/bench/startup_probe $(BUILD)/songshift Songshift \
		$(BUILD)/bench/bare_window || status=1; \
	$(BENCH_PIN) scripts/xvfb.sh env QT_QPA_PLATFORM=xcb $(BUILD)/bench/growth_probe || status=1; \
	exit $$status

# The README's pictures of the real windows, into docs/.
screenshot: setup-test build
	scripts/xvfb.sh env QT_QPA_PLATFORM=xcb $(BUILD)/tools/screenshot docs

# A small music folder with a playlist, and the program started in it.
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target songshift
	scripts/demo.sh $(BUILD)/songshift $(BUILD)/demo

# The program and what is installed with it; not the tests.
PREFIX ?= /usr/local
install: configure
	cmake --build $(BUILD) -j $(JOBS) --target songshift package_documents
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

# The Debian source package and the package built from it, into $(BUILD)/ (apt-get install
# ./$(BUILD)/songshift_*.deb), as a distribution builds them (scripts/debian-package.sh, over
# debian/); lintian checks the .changes, the .dsc and the .deb and fails on any tag it reports
# (packaging/README.md).
LINTIAN = lintian --pedantic --display-info --fail-on error,warning,info,pedantic
package: setup-package
	JOBS=$(JOBS) scripts/debian-package.sh $(BUILD)
	$(LINTIAN) $(BUILD)/songshift_*.changes

# Two builds of the packages from the same checkout in two folders: the same bytes.
package-reproducible: setup-package
	JOBS=$(JOBS) scripts/debian-package.sh $(BUILD)/reproducible/a >/dev/null
	JOBS=$(JOBS) scripts/debian-package.sh $(BUILD)/reproducible/b >/dev/null
	cd $(BUILD)/reproducible && for f in $$(cd a && ls *.deb *.dsc *.tar.xz); do \
		cmp a/$$f b/$$f || exit 1; done && echo "package-reproducible: the same bytes twice"

# AddressSanitizer and UndefinedBehaviorSanitizer over every offscreen test, in a build of its own
# ($(ASAN_BUILD)); any finding fails the test that made it. The real-window tests (label x11) are
# left out: on X, libxkbcommon-x11 trips strict_string_checks with a strndup that is legal. The
# child that hides /proc from itself (test_crashes' copy without /proc) runs without the leak
# check, which reads /proc at exit.
ASAN_BUILD ?= build-asan
SANITIZE = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
asan: setup-test
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_FLAGS="$(SANITIZE)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)"
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=strict_string_checks=1:detect_stack_use_after_return=1 \
		UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) -LE x11

# ThreadSanitizer over every offscreen test, in a build of its own ($(TSAN_BUILD)); a report fails
# the test that made it. The real-window tests are left out as in `make asan`. Qt's own threads
# hand over through locks inside Debian's Qt, which is built without the sanitizer: tests/tsan.supp
# ignores the memory calls made from Qt's libraries, and names nothing of ours.
TSAN_BUILD ?= build-tsan
TSAN = -fsanitize=thread -fno-omit-frame-pointer
tsan: setup-test
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_FLAGS="$(TSAN)" -DCMAKE_EXE_LINKER_FLAGS="$(TSAN)"
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS="second_deadlock_stack=1 \
		suppressions=$(CURDIR)/tests/tsan.supp $(TSAN_OPTIONS)" \
		ctest --output-on-failure -j $(JOBS) -LE x11

# The program and every test built with clang too, into $(CLANG_BUILD), with the same warnings as
# errors; `make clang` runs the offscreen tests there (the real-window tests are left out as in
# `make asan`).
CLANG_BUILD ?= build-clang
clang-build: setup-test
	@scripts/setup.sh clang-14
	cmake -S . -B $(CLANG_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_COMPILER=clang++-14
	cmake --build $(CLANG_BUILD) -j $(JOBS)

clang: clang-build
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS) -LE x11

# clang-tidy with the committed .clang-tidy over our own sources, in the clang build's compile
# database; a finding fails it.
tidy: clang-build
	@scripts/setup.sh clang-tidy-14
	scripts/tidy.sh $(CLANG_BUILD) $(JOBS)

# Line and branch coverage of every file of ours, from every test, in a build of its own
# ($(COVERAGE_BUILD), unoptimised); the table goes to the terminal, the report to
# $(COVERAGE_BUILD)/coverage.txt. No threshold: it shows where the tests do not reach.
COVERAGE_BUILD ?= build-coverage
coverage: setup-test
	@scripts/setup.sh gcovr
	cmake -S . -B $(COVERAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_CXX_FLAGS=--coverage -DCMAKE_EXE_LINKER_FLAGS=--coverage
	cmake --build $(COVERAGE_BUILD) -j $(JOBS)
	find $(COVERAGE_BUILD) -name '*.gcda' -delete
	cd $(COVERAGE_BUILD) && ctest -j $(JOBS) || echo "coverage: some tests failed; their coverage counts as far as they ran"
	JOBS=$(JOBS) scripts/coverage.sh $(COVERAGE_BUILD)

# Fuzzes the playlist reader with libFuzzer for FUZZ_SECONDS, in its own clang build. New inputs
# go to $(FUZZ_BUILD)/corpus, crashes and hangs to $(FUZZ_BUILD)/findings; a finding belongs
# in tests/fuzz/regressions, which `make test` replays.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz:
	@scripts/setup.sh clang-14 libclang-rt-14-dev
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_COMPILER=clang++-14 -DSONGSHIFT_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target playlist_fuzzer
	mkdir -p $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/findings
	$(FUZZ_BUILD)/tests/fuzz/playlist_fuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
		-max_len=140000 -artifact_prefix=$(FUZZ_BUILD)/findings/ \
		$(FUZZ_BUILD)/corpus tests/fuzz/corpus tests/fuzz/regressions

# Songshift for Windows, cross-built with mingw-w64 into $(WINDOWS_BUILD), packed as
# $(WINDOWS_BUILD)/Songshift-<version>-win64.zip and as the installer
# $(WINDOWS_BUILD)/Songshift-<version>-setup.exe (Debian's NSIS). Qt for Windows is built once into a cache
# folder outside the checkout (scripts/windows-qt.sh); later runs reuse it.
WINDOWS_BUILD ?= $(BUILD)/windows
windows: setup-build
	@scripts/setup.sh nsis
	@qt=$$(JOBS=$(JOBS) scripts/windows-qt.sh) && \
	cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake -DSONGSHIFT_QT_WIN=$$qt \
		-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The Windows build's tests under Wine (label `windows`), in a quiet Wine prefix of their own
# under $(WINDOWS_BUILD).
test-windows: setup-test windows
	@scripts/setup.sh wine wine64 python3-fusepy fuse3
	cd $(WINDOWS_BUILD) && $(REAL_HOME_CHECK) ctest --output-on-failure -j $(JOBS) -L windows

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(CLANG_BUILD) $(COVERAGE_BUILD)
