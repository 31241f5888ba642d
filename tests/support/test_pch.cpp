// The source that makes the test files' precompiled header
// (tests/CMakeLists.txt): the header itself is all it compiles.
