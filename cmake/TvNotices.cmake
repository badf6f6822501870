# tv_gather_notices(<components.json> <out-dir> <out-files-var>)
# The acknowledgements show the licence notices of the Debian packages the
# program links, never texts written by hand. For each row of the table
# (id, name, category, summary, package, licence[, licenceText]) this copies the
# package's /usr/share/doc/<package>/copyright, followed by every
# /usr/share/common-licenses/ text it names, into <out-dir>/<id>.txt, and
# writes <out-dir>/components.json: the table with each package's
# installed version. A missing copyright file, a licence name absent from
# it, an unknown package or a named licence text that is missing fails
# the configure step naming the package. Files are rewritten only when
# their contents change, so a reconfigure does not rebuild the resources.
function(tv_gather_notices json out_dir out_var)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${json})
  file(READ ${json} _doc)
  string(JSON _count LENGTH "${_doc}")
  math(EXPR _last "${_count} - 1")
  set(_files ${out_dir}/components.json)
  foreach(_i RANGE ${_last})
    string(JSON _id GET "${_doc}" ${_i} id)
    string(JSON _package GET "${_doc}" ${_i} package)
    string(JSON _licence GET "${_doc}" ${_i} licence)
    set(_copyright /usr/share/doc/${_package}/copyright)
    if(NOT EXISTS ${_copyright})
      message(FATAL_ERROR "Acknowledgements: ${_copyright} is missing; install the Debian package ${_package}.")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_copyright})
    file(READ ${_copyright} _text)
    string(REGEX REPLACE " (and|or) " ";" _names "${_licence}")
    # A copyright file that states its licence without naming it (the old
    # X.Org permission notices) is matched by a phrase of the notice given
    # in the row as "licenceText".
    string(JSON _licenceText ERROR_VARIABLE _noLicenceText GET "${_doc}" ${_i} licenceText)
    if(NOT _noLicenceText)
      set(_names "${_licenceText}")
    endif()
    foreach(_name IN LISTS _names)
      string(FIND "${_text}" "${_name}" _at)
      if(_at EQUAL -1)
        message(FATAL_ERROR "Acknowledgements: the licence ${_name} of ${_package} is not named in ${_copyright}.")
      endif()
    endforeach()
    execute_process(COMMAND dpkg-query -W "-f=\${Version}" ${_package}
      OUTPUT_VARIABLE _version RESULT_VARIABLE _status ERROR_QUIET)
    if(NOT _status EQUAL 0 OR _version STREQUAL "")
      message(FATAL_ERROR "Acknowledgements: dpkg-query does not know the Debian package ${_package}.")
    endif()
    string(REGEX MATCHALL "/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+-]" _refs "${_text}")
    list(REMOVE_DUPLICATES _refs)
    set(_notice "${_text}")
    foreach(_ref IN LISTS _refs)
      if(NOT EXISTS ${_ref})
        message(FATAL_ERROR "Acknowledgements: ${_copyright} of ${_package} names ${_ref}, which is missing.")
      endif()
      file(READ ${_ref} _licenceText)
      string(APPEND _notice "\n\n---- ${_ref} ----\n\n${_licenceText}")
    endforeach()
    file(WRITE ${out_dir}/${_id}.txt.new "${_notice}")
    file(COPY_FILE ${out_dir}/${_id}.txt.new ${out_dir}/${_id}.txt ONLY_IF_DIFFERENT)
    file(REMOVE ${out_dir}/${_id}.txt.new)
    list(APPEND _files ${out_dir}/${_id}.txt)
    string(JSON _doc SET "${_doc}" ${_i} version "\"${_version}\"")
  endforeach()
  file(WRITE ${out_dir}/components.json.new "${_doc}\n")
  file(COPY_FILE ${out_dir}/components.json.new ${out_dir}/components.json ONLY_IF_DIFFERENT)
  file(REMOVE ${out_dir}/components.json.new)
  set(${out_var} ${_files} PARENT_SCOPE)
endfunction()
