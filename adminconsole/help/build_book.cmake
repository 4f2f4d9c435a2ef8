# Builds one edition's help book: the pages and the book's contents, index
# and project files in the edition's words, zipped into the archive the
# console opens (wx HTML help reads the .hhp inside).
#   cmake -DSOURCE=<help folder> -DWORK=<folder> -DBOOK=<file> -DEDITION=<QMT|J-5|NVO> -P build_book.cmake
# A script sets its own policies: without them "@BOOK@" in an argument is
# read as a variable reference, and the placeholder never matches.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
# The pages are written in the J-5 edition's words; the others replace them
# as the console replaces its windows' words. The replacement runs over the
# links too, so no page's file name holds one of these words.
if(EDITION STREQUAL "QMT")
  set(words "Center=Controller" "center=controller" "an Edge=a Satellite" "an edge=a satellite"
            "Edge=Satellite" "edge=satellite")
elseif(EDITION STREQUAL "NVO")
  set(words "Center=Organizer" "center=organizer" "an Edge=a Satellite" "an edge=a satellite"
            "Edge=Satellite" "edge=satellite")
else()
  set(words)
endif()
get_filename_component(book_name ${BOOK} NAME)
file(GLOB pages ${SOURCE}/pages/*.html)
set(listed)
foreach(input ${pages} ${SOURCE}/contents.hhc ${SOURCE}/index.hhk ${SOURCE}/book.hhp)
  file(READ ${input} text)
  foreach(pair ${words})
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    string(REPLACE "${from}" "${to}" text "${text}")
  endforeach()
  string(REPLACE "@PRODUCT@" "${EDITION}" text "${text}")
  string(REPLACE "@BOOK@" "${book_name}" text "${text}")
  string(REGEX MATCH "@[A-Z_]+@" placeholder "${text}")
  if(placeholder)
    message(FATAL_ERROR "${input} keeps the placeholder ${placeholder} in the help book ${BOOK}")
  endif()
  get_filename_component(name ${input} NAME)
  file(WRITE ${WORK}/${name} "${text}")
  list(APPEND listed ${name})
endforeach()
file(REMOVE ${BOOK})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${BOOK} --format=zip ${listed}
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
  message(FATAL_ERROR "the help book ${BOOK} could not be written")
endif()
