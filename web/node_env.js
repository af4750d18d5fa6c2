// The capture tool under node reads the process's environment (SYKSY_SIMD
// above all): Emscripten's getenv otherwise sees a default one of its own.
Module['preRun'] = (Module['preRun'] || []).concat(() => Object.assign(ENV, process.env));
