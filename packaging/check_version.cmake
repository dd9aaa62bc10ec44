# SPDX-License-Identifier: GPL-3.0-or-later
# Fails unless the newest release of the metainfo and of the Debian changelog is VERSION.
file(READ ${METAINFO} metainfo)
string(REGEX MATCH "<release version=\"([^\"]*)\"" _ "${metainfo}")
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "${METAINFO}: newest release is '${CMAKE_MATCH_1}', not ${VERSION}")
endif()
file(STRINGS ${CHANGELOG} first_line LIMIT_COUNT 1)
string(REGEX MATCH "^varnoli \\(([^)]*)\\)" _ "${first_line}")
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "${CHANGELOG}: newest entry is '${CMAKE_MATCH_1}', not ${VERSION}")
endif()
