# Thin wrapper over CMake: `make demo` straightens a generated sample page,
# `make test` builds everything and runs every test, `make web` puts the
# browser page together in web/dist.
BUILD ?= build
JOBS ?= 2

.PHONY: all packages test-packages configure configure-tool build demo docs web test bench clean

all: build

build: configure
	cmake --build $(BUILD) -j$(JOBS)

# The Debian packages a fresh machine lacks (tools/debian_packages.sh: installed
# when root, else the command to run is printed).
packages:
	bash tools/debian_packages.sh build

test-packages:
	bash tools/debian_packages.sh test

# The whole configuration: tests, benchmarks, the Python package and the
# browser page.
configure: test-packages
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DSTAVEFIX_TESTS=ON -DSTAVEFIX_BENCH=ON \
	  -DSTAVEFIX_WEB=ON -DSTAVEFIX_PYTHON=ON

# The demo needs the tool's build packages only: a build folder configured
# already (by `make test` or an earlier demo) is used as it is, else one
# without the tests, benchmarks and browser page is made, which `make test`
# later turns into the whole one. Demo and test run in either order.
configure-tool: packages
	test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DSTAVEFIX_TESTS=OFF -DSTAVEFIX_BENCH=OFF -DSTAVEFIX_WEB=OFF -DSTAVEFIX_PYTHON=OFF

demo: configure-tool
	cmake --build $(BUILD) -j$(JOBS) --target stavefix make_page measure_page
	mkdir -p out
	$(BUILD)/make_page out/sample.bmp --truth out/sample.json --curl 18 --skew 0.8 --spine 6 --wave 2 --blur 0.7 --noise 6
	$(BUILD)/stavefix out/sample.bmp out/straightened.bmp
	@echo "How level the staves are (deviation from level, px):"
	@printf "  before: "; $(BUILD)/measure_page out/sample.bmp out/sample.json 2>/dev/null | tail -n 1
	@printf "  after:  "; $(BUILD)/measure_page out/straightened.bmp out/sample.json 2>/dev/null | tail -n 1
	@echo "The bent page is out/sample.bmp; the straightened page is out/straightened.bmp."

# The README's before/after picture of the demo page.
docs: configure demo
	cmake --build $(BUILD) -j$(JOBS) --target before_after
	$(BUILD)/before_after out/sample.bmp out/straightened.bmp docs/demo-before-after.png 4
	$(BUILD)/make_page --photo --curl 18 --seed 3 out/photo.bmp
	$(BUILD)/stavefix --document out/photo.bmp out/photo-document.bmp
	$(BUILD)/stavefix --document --bw out/photo.bmp out/photo-document-bw.bmp
	$(BUILD)/before_after out/photo.bmp out/photo-document.bmp docs/document-before-after.png 4
	$(BUILD)/before_after out/photo.bmp out/photo-document-bw.bmp docs/document-bw-before-after.png 4
	cmake --build $(BUILD) -j$(JOBS) --target web
	cd $(BUILD) && ctest --output-on-failure -R web_documents
	cp $(BUILD)/web-phone.png $(BUILD)/web-laptop.png docs/

# The browser page (the library in WebAssembly, built by the web target of
# the same configuration), for any static server: cd web/dist && python3 -m http.server
web: configure
	cmake --build $(BUILD) -j$(JOBS) --target web
	rm -rf web/dist
	cp -r $(BUILD)/web web/dist
	@echo "The page is in web/dist: cd web/dist && python3 -m http.server, then open http://localhost:8000/"

test: build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j$(JOBS)

bench: build
	for b in $(BUILD)/bench_*; do $$b; done

clean:
	rm -rf $(BUILD) out
