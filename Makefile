# One word per task; CMake and Ninja do the work underneath.
#   make run ARGS="--headless --script s.txt"   build and start the program
#   make test                                    build everything and run the whole suite
#   make bench                                   build and run the benchmarks
#   make check-sanitize                          the suite under AddressSanitizer and UBSan
#   make fuzz FUZZ_SECONDS=60 [FUZZ_TARGETS=...] every fuzz target for that long (clang, libFuzzer)
#   make install PREFIX=/usr/local DESTDIR=       the program, desktop entry, icon and manual page
#   make deb                                     the same as a Debian package in build/
#   make check-valgrind                          the suite with every program run under valgrind
#   make soak SOAK_EVENTS=100000 SOAK_SEED=12    a random session on the sanitized program
#   make crash-test SAVE_KILLS=2000              saves killed at random moments, checked each time
#   make lint                                    the sources against .clang-format and .clang-tidy
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
SOAK_EVENTS ?= 100000
SOAK_SEED ?= 12
SAVE_KILLS ?= 2000
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
# CI builds turn every warning into an error.
WERROR = $(if $(filter true,$(CI)),-DZEL_WERROR=ON,)
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR)

.PHONY: all run deb test bench check-sanitize check-valgrind fuzz soak crash-test lint deps bench-deps clean

all: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@scripts/install-deps

bench-deps:
	@scripts/install-deps --bench

run: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target zel
	$(BUILD)/zel $(ARGS)

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

check-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) $(CMAKE_FLAGS) -DZEL_SANITIZE=ON -DZEL_WINDOW=OFF >/dev/null
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

bench: bench-deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_BENCH=ON -DZEL_WINDOW=OFF >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target zel_bench
	$(BENCH_BUILD)/zel_bench $(BENCH_ARGS)

soak: deps
	cmake -S . -B $(SANITIZE_BUILD) $(CMAKE_FLAGS) -DZEL_SANITIZE=ON -DZEL_WINDOW=OFF >/dev/null
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	$(SANITIZE_BUILD)/zel_soak --events $(SOAK_EVENTS) --seed $(SOAK_SEED)

crash-test: all
	$(BUILD)/zel_save_crash --kills $(SAVE_KILLS) --seed $(SOAK_SEED)

# Every run of the program that the suite starts goes through valgrind, and so does a 5,000-event
# random session: an error or a definite leak fails that test (status 99) and leaves its report in
# $(BUILD)/valgrind/.
VALGRIND_LOGS = $(abspath $(BUILD))/valgrind
VALGRIND = valgrind -q --error-exitcode=99 --leak-check=full --show-leak-kinds=definite \
  --errors-for-leak-kinds=definite --suppressions=$(abspath tests/valgrind.supp) --log-file=$(VALGRIND_LOGS)/%p.log
check-valgrind: all
	@scripts/install-deps --valgrind
	rm -rf $(VALGRIND_LOGS) && mkdir -p $(VALGRIND_LOGS)
	ZEL_RUN_WRAPPER="$(VALGRIND)" ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 900
	ZEL_RUN_WRAPPER="$(VALGRIND)" $(BUILD)/zel_soak --events 5000 --seed $(SOAK_SEED)
	@reports=$$(find $(VALGRIND_LOGS) -name '*.log' -size +0 | wc -l); \
	  echo "valgrind: $$(ls $(VALGRIND_LOGS) | wc -l) program runs, $$reports with a report"; \
	  [ $$reports -eq 0 ] || { find $(VALGRIND_LOGS) -name '*.log' -size +0 -exec cat {} +; exit 1; }

fuzz:
	@scripts/install-deps --fuzz
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_FUZZ=ON -DZEL_WINDOW=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target zel_fuzz
	scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

lint: all
	@scripts/install-deps --lint
	JOBS=$(JOBS) scripts/lint $(BUILD)

# The Debian package build/zel_VERSION_ARCH.deb, from the program built in $(BUILD).
deb: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target zel zel_icon
	cd $(BUILD) && cpack -G DEB

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
