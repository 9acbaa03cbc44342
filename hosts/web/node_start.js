// Prepended to the Node build's runtime. The runtime sets up its random device at start by
// looking at `crypto`, and Node loads its crypto module the moment that is touched, about a
// seventh of the build's start; the program reads random bytes only when asked to (/dev/random),
// so the module is loaded then, and only then.
var crypto = {
  getRandomValues(bytes) {
    return require('crypto').webcrypto.getRandomValues(bytes);
  },
};
