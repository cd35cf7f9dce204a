#!/bin/sh
# Arrows point down: every file under service/src includes only headers of its own folder or of a layer
# below its own. Two folders of one layer never include each other, so no loop can form between them.
# A new folder or top-level file needs its place here (and in service/README.md, "Layers").
#
# Usage: check_layers.sh SERVICE_SRC_DIR

src=${1:?usage: check_layers.sh SERVICE_SRC_DIR}

# The layers, top first: sets L to the layer of a path under src, 0 when it has none.
layer() {
    case "$1" in
    main.cpp) L=9 ;;                                    # the program
    app.hpp | app.cpp | routes.hpp | routes.cpp) L=8 ;; # wiring; every route registered from here
    seed/*) L=7 ;;                                      # the demo account's data
    functions/*) L=6 ;;                                 # the server functions
    rpc/* | auth/*) L=5 ;;                              # procedures; tokens, accounts, auth routes
    rest/*) L=4 ;;                                      # the query grammar, the executor, table routes
    context.hpp) L=3 ;;                                 # what a handler receives
    http/* | net/* | db/*) L=2 ;;                       # server and router; outside requests; storage
    clock.* | errors.* | crypto.* | options.*) L=1 ;;   # the base every layer uses
    *) L=0 ;;
    esac
}

# Sets F to the folder a path belongs to: its top folder under src, or "." for a file at the top.
folder() {
    case "$1" in
    */*) F=${1%%/*} ;;
    *) F=. ;;
    esac
}

status=0
cd "$src" || exit 2
for file in $(find . -name '*.cpp' -o -name '*.hpp' | sed 's|^\./||' | sort); do
    layer "$file"
    own=$L
    folder "$file"
    own_folder=$F
    if [ "$own" = 0 ]; then
        echo "$file: not in the list of layers (service/tools/check_layers.sh)"
        status=1
        continue
    fi
    for header in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
        [ -f "$header" ] || continue
        layer "$header"
        theirs=$L
        folder "$header"
        if [ "$theirs" -gt "$own" ]; then
            echo "$file includes $header, a layer above its own"
            status=1
        elif [ "$theirs" = "$own" ] && [ "$F" != "$own_folder" ]; then
            echo "$file includes $header, from another folder of its own layer"
            status=1
        fi
    done
done
[ "$status" = 0 ] && echo "layers: every include points down"
exit $status
