# Runs one fuzz target for SECONDS seconds on a fresh copy of its seed corpus:
#   cmake -DFUZZER=<exe> -DSEEDS=<seed folder> -DWORK=<folder> -DSECONDS=<n>
#         [-DOPTIONS=<libFuzzer flags, ;-separated>] -P run-fuzzer.cmake
# The seeds are copied into WORK/corpus, which libFuzzer grows; the source
# tree is only read. A crash or failed property is kept in WORK/artifacts.
foreach(var FUZZER SEEDS WORK SECONDS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run-fuzzer.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}/corpus")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/artifacts")
file(GLOB seeds "${SEEDS}/*")
file(COPY ${seeds} DESTINATION "${WORK}/corpus")

execute_process(
  COMMAND "${FUZZER}" -max_total_time=${SECONDS} -timeout=20 -print_final_stats=1
          "-artifact_prefix=${WORK}/artifacts/" ${OPTIONS} "${WORK}/corpus"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${result}); the input is in ${WORK}/artifacts")
endif()
