# The offline fixture shared by the operation, flow and dispatcher tests.
set(KORVANE_OFFLINE_SITE ${PROJECT_SOURCE_DIR}/tests/operations/offline_site.cpp
    ${PROJECT_SOURCE_DIR}/tests/package/package_fixture.cpp
    ${PROJECT_SOURCE_DIR}/tests/package/fake_ui.cpp)
set(KORVANE_OFFLINE_SITE_INCLUDES ${PROJECT_SOURCE_DIR}/tests/operations
    ${PROJECT_SOURCE_DIR}/tests/package)
