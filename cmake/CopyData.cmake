cmake_minimum_required(VERSION 3.22)
# Copies the run-time data folder next to the executables. Files that the program itself writes
# ("config.xml", "site.cfg", "tramas.sav") are copied only when missing, so that a rebuild never
# resets the user's settings; everything else is refreshed when it differs.
file(GLOB_RECURSE _files RELATIVE ${SRC} ${SRC}/*)
set(_user_files config.xml site.cfg tramas.sav)
foreach(f IN LISTS _files)
  set(_dst ${DST}/${f})
  get_filename_component(_dir ${_dst} DIRECTORY)
  file(MAKE_DIRECTORY ${_dir})
  if(f IN_LIST _user_files)
    if(NOT EXISTS ${_dst})
      file(COPY_FILE ${SRC}/${f} ${_dst})
    endif()
  else()
    file(COPY_FILE ${SRC}/${f} ${_dst} ONLY_IF_DIFFERENT)
  endif()
endforeach()
