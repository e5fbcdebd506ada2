#!/bin/sh
# The compiler launcher of a build with precompiled headers (CMakeLists.txt, OSTREL_PCH):
#   ccache-launcher.sh CCACHE COMPILER ARGS...
# ccache caches a compile that makes or takes a precompiled header only when told to be sloppy
# about the macros and time macros inside it, which it cannot see. Only those compiles are: any
# other keeps ccache's own checks, so a unit that expands __DATE__ or __TIME__ (and so takes no
# precompiled header, see service/pellamService/CMakeLists.txt) is never served an old one.
ccache=$1
shift
case " $* " in
  *cmake_pch.hxx*)
    CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros"
    export CCACHE_SLOPPINESS
    ;;
esac
exec "$ccache" "$@"
