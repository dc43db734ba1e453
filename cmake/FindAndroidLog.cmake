# Android's liblog: the platform's own on Android, Debian's packaged copy
# (headers under include/android, library under lib/<triplet>/android)
# elsewhere. Defines the imported target Android::log.
if(ANDROID)
  find_library(AndroidLog_LIBRARY log)
  set(AndroidLog_INCLUDE_DIR "")
else()
  find_path(AndroidLog_INCLUDE_DIR android/log.h PATH_SUFFIXES android)
  find_library(AndroidLog_LIBRARY log PATH_SUFFIXES android
               PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android NO_CMAKE_FIND_ROOT_PATH)
endif()

include(FindPackageHandleStandardArgs)
if(ANDROID)
  find_package_handle_standard_args(AndroidLog REQUIRED_VARS AndroidLog_LIBRARY)
else()
  find_package_handle_standard_args(AndroidLog REQUIRED_VARS AndroidLog_LIBRARY AndroidLog_INCLUDE_DIR)
endif()

if(AndroidLog_FOUND AND NOT TARGET Android::log)
  add_library(Android::log SHARED IMPORTED)
  set_target_properties(Android::log PROPERTIES IMPORTED_LOCATION "${AndroidLog_LIBRARY}")
  if(AndroidLog_INCLUDE_DIR)
    set_target_properties(Android::log PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${AndroidLog_INCLUDE_DIR}")
  endif()
  get_filename_component(AndroidLog_LIBRARY_DIR "${AndroidLog_LIBRARY}" DIRECTORY)
endif()
mark_as_advanced(AndroidLog_INCLUDE_DIR AndroidLog_LIBRARY)
