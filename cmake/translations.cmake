# SPDX-License-Identifier: MIT
# lupdate over the library's sources (plugin/ and tray/) and its translations
# (plugin/translations/ravlen_<language>.ts), in the form they are kept: no
# source locations, which would change with every edit.
#
#   cmake -DLUPDATE=<lupdate> -DSOURCE_DIR=<source tree> -DLANGUAGES=<a,b,...>
#         [-DCHECK_DIR=<folder>] -P translations.cmake
#
# Without CHECK_DIR (the target ravlen_update_translations): brings the .ts
# files up to date with the sources, creating a new language's, and drops
# the texts the sources no longer have; what is new is left for Qt Linguist.
# With CHECK_DIR (the test translations_up_to_date): the same on copies in
# CHECK_DIR, which fails where a language has a text untranslated (new or
# changed in the sources) or one the sources no longer have.

foreach(variable IN ITEMS LUPDATE SOURCE_DIR LANGUAGES)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "translations.cmake: ${variable} is not set")
    endif()
endforeach()
string(REPLACE "," ";" languages "${LANGUAGES}")
set(translations_dir ${SOURCE_DIR}/plugin/translations)

set(ts_files "")
set(options -locations none)
if(DEFINED CHECK_DIR)
    file(REMOVE_RECURSE ${CHECK_DIR})
    file(MAKE_DIRECTORY ${CHECK_DIR})
    set(ts_dir ${CHECK_DIR})
    foreach(language IN LISTS languages)
        file(COPY ${translations_dir}/ravlen_${language}.ts DESTINATION ${CHECK_DIR})
    endforeach()
else()
    set(ts_dir ${translations_dir})
    list(APPEND options -no-obsolete)
endif()
foreach(language IN LISTS languages)
    list(APPEND ts_files ${ts_dir}/ravlen_${language}.ts)
endforeach()

execute_process(
    COMMAND ${LUPDATE} ${options} ${SOURCE_DIR}/plugin ${SOURCE_DIR}/tray -ts ${ts_files}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "lupdate failed (${status}):\n${output}")
endif()
if(NOT DEFINED CHECK_DIR)
    message(STATUS "${output}")
    return()
endif()

# lupdate marks a text it found new, or changed, "unfinished"; one the sources
# no longer have "vanished" (or "obsolete", where it had no translation).
set(faults "")
foreach(ts_file IN LISTS ts_files)
    file(READ ${ts_file} content)
    get_filename_component(name ${ts_file} NAME)
    foreach(kind IN ITEMS unfinished vanished obsolete)
        string(REGEX MATCHALL "type=\"${kind}\"" found "${content}")
        list(LENGTH found count)
        if(count GREATER 0)
            string(APPEND faults "\n  ${name}: ${count} ${kind}")
        endif()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "lupdate finds texts the translations do not have as the sources do:"
        "${faults}\nUpdate them with the target ravlen_update_translations, translate the new "
        "texts in Qt Linguist and commit the .ts files (docs/building.md, Translations).")
endif()
list(LENGTH languages count)
message(STATUS "lupdate: every text translated in all ${count} languages (${LANGUAGES})")
