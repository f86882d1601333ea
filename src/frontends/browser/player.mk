# The browser player: the machine, core, stages, driver, the headless and
# browser frontends, the trace writer and the option parser compiled with
# Emscripten into player.js and player.wasm, beside the page (no SDL,
# libpng or giflib). Run by scripts/build-web, which sets EMXX, OUT, VERSION.

SOURCES := $(wildcard $(addsuffix /*.cpp,src/machine src/core src/opening src/show src/finale \
    src/demo src/frontends/headless src/frontends/browser)) \
  src/outputs/trace_writer.cpp src/outputs/output_file.cpp src/outputs/recording_format.cpp \
  src/outputs/shown_name.cpp src/app/options.cpp src/app/query_arguments.cpp src/app/run_options.cpp src/app/player_main.cpp
OBJECTS := $(patsubst src/%.cpp,$(OUT)/obj/%.o,$(SOURCES))
SITE := $(OUT)/site

# Exceptions carry the program's end and its error stop out of the stages.
# -O3 and bulk memory (whole-page copies and clears as single instructions)
# keep a headless run in the page close to the native one, as do the
# saturating float-to-int conversions: every coordinate and colour the
# stages hand over is a float made whole, and without them each conversion
# is a range test and a branch around the trapping one. (The two differ
# only out of range, where C++ leaves the conversion undefined.)
# Asyncify lets the waits give the browser its turn.
CXXFLAGS := -std=c++20 -O3 -mbulk-memory -mnontrapping-fptoint -Wall -Wextra -Wpedantic \
  -fno-fast-math -fexceptions -Isrc -include src/frontends/browser/libcxx_compat.h \
  -DCODEDEMO_VERSION='"$(VERSION)"'
# Asyncify must assume that every virtual call (the frontend's clock and
# keys, the run log's observers) and every call that may throw (a JavaScript
# round trip with Emscripten's exceptions) can wait, and would instrument
# the pixel loops for it. The code that never waits is left as it is, which
# keeps the player small and fast: the standard library, the option parser,
# the display model, the drawing services and sprites, the lines and the
# picture sampler. Only waitForReading and errorStop of the services wait.
NEVER_WAITS := '["std::*","codedemo::parseCommandLine*","codedemo::Display::*",\
  "codedemo::(anonymous namespace)::lineEnd*","codedemo::PictureSampler::*","codedemo::drawMonster*",\
  "codedemo::ScreenServices::drawLine*","codedemo::ScreenServices::copyPage*",\
  "codedemo::ScreenServices::clearPage*"]'
LDFLAGS := -O3 -mbulk-memory -mnontrapping-fptoint -fexceptions -sASYNCIFY -sENVIRONMENT=web \
  -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=0 -sINCOMING_MODULE_JS_API=print,printErr,onAbort \
  -sASYNCIFY_REMOVE=$(NEVER_WAITS) --js-library src/frontends/browser/standard_streams.js


SITE_FILES := $(patsubst src/frontends/browser/site/%,$(SITE)/%,$(wildcard src/frontends/browser/site/*))

all: $(SITE)/player.js $(SITE_FILES)

# A change of this file (the flags) rebuilds everything.
$(OUT)/obj/%.o: src/%.cpp src/frontends/browser/player.mk
	@mkdir -p $(@D)
	$(EMXX) $(CXXFLAGS) -MMD -MP -c $< -o $@

$(SITE)/player.js: $(OBJECTS) src/frontends/browser/player.mk src/frontends/browser/standard_streams.js
	@mkdir -p $(@D)
	$(EMXX) $(LDFLAGS) $(OBJECTS) -o $@

$(SITE)/%: src/frontends/browser/site/%
	@mkdir -p $(@D)
	cp $< $@

# Its memcmp's loops must not be turned back into calls of itself.
$(OUT)/obj/app/player_main.o: CXXFLAGS += -fno-builtin

.PHONY: all
-include $(OBJECTS:.o=.d)
