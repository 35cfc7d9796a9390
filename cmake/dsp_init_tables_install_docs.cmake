# SPDX-License-Identifier: MIT
# The documentation, installed as the sources hold it, so that every
# relative link of the README and the docs resolves in the installed tree:
#   <docdir>/README.md
#   <docdir>/docs/*.md, docs/tables.png
#   <docdir>/examples/...   the examples the README links to
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES
  docs/files.md docs/integration.md docs/guarantees.md docs/exactness.md docs/performance.md
  docs/development.md docs/tables.png
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
