# find_package(KorvexControl CONFIG) gives the imported target
# KorvexControl::KorvexControl, the shared library with its include folder.
include(${CMAKE_CURRENT_LIST_DIR}/KorvexControlTargets.cmake)
