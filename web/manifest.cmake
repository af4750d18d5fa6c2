# Writes WASM's uncompressed size into OUT: the page's loading bar counts
# decompressed bytes, whatever the server sent.
file(SIZE ${WASM} size)
file(WRITE ${OUT} "{\"size\": ${size}}\n")
