# JUCE modules are INTERFACE libraries whose .cpp files travel as INTERFACE_SOURCES:
# every target linking them would compile them again. They are linked PRIVATE into
# this one static library, which re-exports their include directories and compile
# definitions, so the whole build compiles JUCE exactly once.
add_library(rnx_juce STATIC)

# The core needs only the modules without windows; the graphics and window
# modules (the largest to compile) come in only with the application, so a
# build of the core alone (the fuzz targets) does not compile them.
target_link_libraries(rnx_juce
  PRIVATE
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_audio_basics
    juce::juce_audio_devices
  PUBLIC
    juce::juce_recommended_config_flags
  # Kept on its own compile only, so that its command line (and so the
  # shared compiler cache) stays as it was; -w below silences it. Our
  # targets take their warnings from cmake/Warnings.cmake.
  PRIVATE
    juce::juce_recommended_warning_flags)
if(RNX_BUILD_APP)
  target_link_libraries(rnx_juce
    PRIVATE
      juce::juce_graphics
      juce::juce_gui_basics
      juce::juce_gui_extra)
endif()

target_compile_definitions(rnx_juce
  PUBLIC
    JUCE_STANDALONE_APPLICATION=1
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_JACK=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
  INTERFACE
    $<TARGET_PROPERTY:rnx_juce,COMPILE_DEFINITIONS>)

# As system headers: the framework's headers are not ours to warn about, and
# a warning in one must not fail our -Werror build.
target_include_directories(rnx_juce SYSTEM
  INTERFACE $<TARGET_PROPERTY:rnx_juce,INCLUDE_DIRECTORIES>)

# Debian's JUCE uses the system image and network libraries; they must follow
# the static library on the link line.
find_package(CURL REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
target_link_libraries(rnx_juce PUBLIC CURL::libcurl PNG::PNG JPEG::JPEG)
# JUCE's own sources are not ours to warn about.
set_target_properties(rnx_juce PROPERTIES COMPILE_OPTIONS "-w")
# The thread-race checker must see JUCE's own synchronisation (thread start
# and stop, events), or every thread's end reads as a race.
if(RNX_TSAN)
  target_compile_options(rnx_juce PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
endif()
# The address and undefined-behaviour checkers see JUCE too: our calls into it
# (a null block to memcmp, a date the zip writer cannot hold) fault there.
if(RNX_ASAN)
  target_compile_options(rnx_juce PRIVATE ${RNX_ASAN_FLAGS})
endif()
# The fuzz build instruments JUCE as well: the fuzzers then get coverage inside
# its JSON parser, String and zip reader, and a fault there (an overflow in
# its number reading) ends the run as one in our code does.
if(RNX_FUZZ)
  target_compile_options(rnx_juce PRIVATE ${RNX_FUZZ_FLAGS})
endif()
