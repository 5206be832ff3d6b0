# cmake -DDIR=<dir> -P DevFullLinks.cmake: makes <dir>/full-at-source.rgba
# and <dir>/full-at-selection.mask, each holding its file as a symbolic link
# to /dev/full, afresh.
file(REMOVE_RECURSE ${DIR})
foreach(name source.rgba selection.mask)
    file(MAKE_DIRECTORY ${DIR}/full-at-${name})
    file(CREATE_LINK /dev/full ${DIR}/full-at-${name}/${name} SYMBOLIC)
endforeach()
