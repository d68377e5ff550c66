# Runs KELHOST on JOB, whose one output file lost.xml cannot be written whole: with MODE
# full_device every write to it fails as on a full device, with MODE size_limit the run may
# write files of at most a few kilobytes (size_limit_signal: with the file-size signal not
# ignored by the caller). The run must end with status 1, say that the file was not written
# whole, and not list it as written.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
if(MODE STREQUAL "full_device")
  # kelhost's own switch: no output is written into a device node, so /dev/full cannot stand
  # in the file's place.
  set(command ${CMAKE_COMMAND} -E env KEL_FULL_DEVICE=lost.xml ${KELHOST} ${JOB} -o ${OUT})
elseif(MODE STREQUAL "size_limit_signal")
  # SIGXFSZ as a shell leaves it, ending a process by default: kelhost ignores it itself, so
  # that the write fails and is reported like any other.
  set(command sh -c "ulimit -f 4 && exec \"$0\" \"$@\"" ${KELHOST} ${JOB} -o ${OUT})
else()
  # An ignored SIGXFSZ stays ignored through exec, so the write fails with EFBIG instead. (No
  # semicolons: CMake would split the list there.)
  set(command sh -c "trap '' XFSZ && ulimit -f 4 && exec \"$0\" \"$@\"" ${KELHOST} ${JOB} -o ${OUT})
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "expected exit status 1, got ${rc}:\n${out}${err}")
endif()
if(NOT err MATCHES "Writing [^\n]*lost.xml failed" OR NOT err MATCHES "lost.xml was not written whole")
  message(FATAL_ERROR "the log does not name the lost output:\n${err}")
endif()
if(out MATCHES "wrote")
  message(FATAL_ERROR "a file that was not written whole is listed as written:\n${out}")
endif()
