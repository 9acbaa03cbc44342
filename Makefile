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
#   make web                                     the site (build-web/site) and the Node build
#   make serve                                   the site on http://127.0.0.1:8640/
#   make check-node                              the suite with the Node build as the program
#   make test-web                                a session in chromium against the native program, then
#                                                the site's storage, tabs and offline use
#   make bench-web                               the web builds' figures beside the native program's
#   make crash-test SAVE_KILLS=2000 KEEP_KILLS=300   saves and keeps killed at random moments, checked each time
#   make lint                                    the sources against .clang-format and .clang-tidy
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
WEB_BUILD ?= build-web
SERVE_PORT ?= 8640
SOAK_EVENTS ?= 100000
SOAK_SEED ?= 12
SAVE_KILLS ?= 2000
KEEP_KILLS ?= 300
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
# WERROR=ON turns every warning into an error; .ci/run passes it to every build it makes.
WERROR ?= OFF
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_WERROR=$(WERROR)

.PHONY: all run deb test bench check-sanitize check-valgrind fuzz soak crash-test lint deps bench-deps clean web serve check-node test-web bench-web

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
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target zel_bench zel
	$(BENCH_BUILD)/zel_bench $(BENCH_ARGS)
	/usr/bin/python3 bench/files/convert_runs.py $(BENCH_BUILD)/zel $(BENCH_BUILD)/convert-runs

soak: deps
	cmake -S . -B $(SANITIZE_BUILD) $(CMAKE_FLAGS) -DZEL_SANITIZE=ON -DZEL_WINDOW=OFF >/dev/null
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	$(SANITIZE_BUILD)/zel_soak --events $(SOAK_EVENTS) --seed $(SOAK_SEED)

# Atomic saves; in-place saves, plain and with slowed writes; keeps of the unsaved picture.
crash-test: all
	$(BUILD)/zel_save_crash --series atomic --kills $(SAVE_KILLS) --seed $(SOAK_SEED)
	$(BUILD)/zel_save_crash --series in-place --kills $(KEEP_KILLS) --seed $(SOAK_SEED)
	$(BUILD)/zel_save_crash --series in-place --slow-writes --kills $(KEEP_KILLS) --seed $(SOAK_SEED)
	$(BUILD)/zel_save_crash --series keeps --kills $(KEEP_KILLS) --seed $(SOAK_SEED)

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

# Debian's emscripten finds its JavaScript tools (acorn) only through NODE_PATH.
WEB_ENV = NODE_PATH=/usr/share/nodejs
# Two trees: the Node build for speed in $(WEB_BUILD), the site for its download size (-Oz) in
# $(WEB_BUILD)/site-tree, written to $(WEB_BUILD)/site.
web: all
	@scripts/install-deps --web
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_WERROR=$(WERROR) -DZEL_WEB_PART=node \
	  -DZEL_GLYPH_TABLE=$(abspath $(BUILD))/generated/glyph_table.cpp >/dev/null
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD)/site-tree -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_WERROR=$(WERROR) -DZEL_WEB_PART=site \
	  -DCMAKE_CXX_FLAGS_RELEASE="-Oz -DNDEBUG" -DZEL_SITE_DIR=$(abspath $(WEB_BUILD))/site \
	  -DZEL_GLYPH_TABLE=$(abspath $(BUILD))/generated/glyph_table.cpp -DZEL_ICON_PNG=$(abspath $(BUILD))/generated/zel.png >/dev/null
	$(WEB_ENV) cmake --build $(WEB_BUILD)/site-tree -j $(JOBS)

# The suite with every program run that a test starts done by the Node build instead, but for the
# tests that build cannot pass (docs/web.md says why): PNG files, which it cannot read or write;
# the window's tests, since it has no window; names of any bytes, which Node's file names cannot
# carry; a pipe given to convert, which Node's open waits on; and a killed save's copy settled at
# the start, since a wasm program cannot tell whether another process runs.
NODE_CANNOT = ^(Window[A-Za-z]*/|PictureLink\.ZelLink|Convert\.(ExportThenImport|BatchWrites|ALongMixedBatch|BatchOfGoodInputs|OfTwoInputs|DitherOptions|NeverWritesOverAnInput|InputsThatAreNotRegularFiles)|PngOption\.|Damage/DamagedPngFile\.|Window[A-Za-z]*\.|RecordReplay\.EveryKeyByteTypedIntoALoadName|SaveKeeps\.AStartOfTheProgramPutsBackTheOldBytes)
check-node: web
	ZEL_RUN_WRAPPER="$(abspath scripts/run-under-node)" ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) \
	  -E '$(NODE_CANNOT)' --timeout 120

# A session in Debian's chromium (puppeteer-core from npm drives it) against the native program.
WEB_NPM = $(WEB_BUILD)/npm
$(WEB_NPM)/node_modules/.installed: tests/web/package.json
	mkdir -p $(WEB_NPM) && cp tests/web/package.json $(WEB_NPM)/
	cd $(WEB_NPM) && npm install --no-audit --no-fund --silent
	touch $@
test-web: web $(WEB_NPM)/node_modules/.installed
	NODE_PATH=$(abspath $(WEB_NPM))/node_modules node tests/web/session_test.js $(WEB_BUILD)/site $(BUILD)/zel
	NODE_PATH=$(abspath $(WEB_NPM))/node_modules node tests/web/touch_test.js $(WEB_BUILD)/site $(BUILD)/zel
	NODE_PATH=$(abspath $(WEB_NPM))/node_modules node tests/web/storage_test.js $(WEB_BUILD)/site

# The browser and Node builds' figures beside the native program's, and the window host's idle
# time and pointer latency under Xvfb for the native side of those two.
bench-web: web $(WEB_NPM)/node_modules/.installed
	NODE_PATH=$(abspath $(WEB_NPM))/node_modules node bench/hosts/web/web_figures.js $(WEB_BUILD) $(BUILD)
	bench/hosts/window/window_latency.sh $(BUILD)/zel 20

serve: web
	node tests/web/static_server.js $(WEB_BUILD)/site $(SERVE_PORT)

# The Debian package build/zel_VERSION_ARCH.deb, from the program built in $(BUILD).
deb: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target zel zel_icon
	cd $(BUILD) && cpack -G DEB

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(WEB_BUILD)
