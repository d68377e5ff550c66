# Runs KELHOST on JOB with its output under OUT (emptied first), checks that it succeeds and
# names the file it wrote, and compares that file (FILE, under OUT) with EXPECTED. With RUNS,
# the job is run that many times, each compared: output that depends on where memory lies
# differs between runs.
if(NOT DEFINED RUNS)
  set(RUNS 1)
endif()
foreach(run RANGE 1 ${RUNS})
  file(REMOVE_RECURSE ${OUT})
  execute_process(COMMAND ${KELHOST} ${JOB} -o ${OUT} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "kelhost exited with ${rc}: ${err}")
  endif()
  if(NOT out MATCHES "kelhost: wrote [^\n]*${FILE}")
    message(FATAL_ERROR "kelhost did not name ${FILE} among the files written: ${out}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${FILE} ${EXPECTED}
                  RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${OUT}/${FILE} differs from ${EXPECTED} (run ${run} of ${RUNS})")
  endif()
endforeach()
