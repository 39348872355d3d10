# Arrow C++ as shipped inside the pinned pyarrow wheel: its headers and its versioned shared library.
execute_process(
  COMMAND "${Python_EXECUTABLE}" -c
          "import pyarrow; print(pyarrow.get_include()); print(pyarrow.get_library_dirs()[0])"
  OUTPUT_VARIABLE _pyarrow_paths
  OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE _pyarrow_status)
if(NOT _pyarrow_status EQUAL 0)
  message(FATAL_ERROR "pyarrow is needed to build zarn: install it into ${Python_EXECUTABLE}")
endif()
string(REPLACE "\n" ";" _pyarrow_paths "${_pyarrow_paths}")
list(GET _pyarrow_paths 0 PYARROW_INCLUDE_DIR)
list(GET _pyarrow_paths 1 PYARROW_LIBRARY_DIR)

# The wheel ships libarrow.so.<ABI> without the unversioned development symlink.
file(GLOB _arrow_candidates "${PYARROW_LIBRARY_DIR}/libarrow.so.*")
list(FILTER _arrow_candidates INCLUDE REGEX "libarrow\\.so\\.[0-9]+$")
list(LENGTH _arrow_candidates _arrow_count)
if(NOT _arrow_count EQUAL 1)
  message(FATAL_ERROR "Expected one libarrow.so.<N> in ${PYARROW_LIBRARY_DIR}, found: ${_arrow_candidates}")
endif()

add_library(pyarrow::arrow SHARED IMPORTED)
set_target_properties(pyarrow::arrow PROPERTIES
  IMPORTED_LOCATION "${_arrow_candidates}"
  INTERFACE_INCLUDE_DIRECTORIES "${PYARROW_INCLUDE_DIR}")
message(STATUS "Arrow C++ from pyarrow: ${_arrow_candidates}")
