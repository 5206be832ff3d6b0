# bench_smoke: runs the benchmark's quick mode (under Wine for the Windows
# build) and checks that it ran to its end, said up front how long it takes,
# announced its steps and printed each row of its tables with figures in
# them. No time is judged.
#   cmake -DBENCH=<qbv-bench> -DEMULATOR=<wine-run or empty> -DNATIVE=<0|1> -P SmokeCheck.cmake
execute_process(COMMAND ${EMULATOR} ${BENCH} --quick
                INPUT_FILE /dev/null
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
message("${out}")
if(NOT code EQUAL 0)
    message(FATAL_ERROR "the benchmark exited with ${code}:\n${err}")
endif()

set(number "[0-9]+\\.[0-9]+")
set(verdict "(met|MISSED)")
set(expected
    "Quillbrookvantix capture benchmark, (native|windows) build"
    "\n[0-9]+ steps, about [0-9]+ (s|min) in all"
    "RGB \\+ transparency \\+ selection +1 MP +${number} +${number} +${number} \\(<= 1\\.10 ${verdict}\\) +${number} +${number} +${number} +${number} +<= 6\\.00 ${verdict}"
    "CMYK, host way +1 MP +${number} +${number} +${number} \\(<= 1\\.10 ${verdict}\\) +${number} +${number} +${number} +${number} +<= 6\\.00 ${verdict}"
    "CMYK, profile way +1 MP +${number} +${number} +${number} \\(<= 1\\.10 ${verdict}\\) +${number} +${number} +${number} +${number} +<= 6\\.00 ${verdict}"
    "(native|windows) benchmark done: [0-9]+ of [0-9]+ targets met")
if(NATIVE)
    foreach(loop "alpha-lane initialisation \\(allocateCaptureBuffers\\)" "CMYK encode \\(encodeInkChunk\\)"
                 "RGB decode \\(decodeRgbChunk\\)" "host-way shift \\(moveHostRgbDown\\)")
        list(APPEND expected "${loop} +1 MP +${number} +[0-9A-Za-z][^\n]* +${number} +${number} \\((<= 2\\.00 ${verdict}|no target)\\) +${number} %")
    endforeach()
endif()
foreach(pattern IN LISTS expected)
    if(NOT out MATCHES "${pattern}")
        message(FATAL_ERROR "the benchmark's output lacks a line matching: ${pattern}\n${err}")
    endif()
endforeach()
# Each step announced before it runs, and ended with its duration.
foreach(pattern "\\[1/[0-9]+\\] timing RGB \\+ transparency \\+ selection at 1024 x 1024 \\(about [0-9]+ s\\) \\.\\.\\. [0-9.]+ s"
                "\\[[0-9]+/[0-9]+\\] measuring the memory of CMYK, profile way at 1024 x 1024")
    if(NOT err MATCHES "${pattern}")
        message(FATAL_ERROR "the benchmark's progress lacks a line matching: ${pattern}\n${err}")
    endif()
endforeach()
