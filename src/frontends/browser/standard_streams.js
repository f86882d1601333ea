// The player's standard output is the page's trace, and its standard error
// the console. Each write is handed over whole: the C library's own would
// pass the page one byte at a time.
mergeInto(LibraryManager.library, {
  fd_write: function (fd, iov, iovcnt, pnum) {
    let text = "";
    let written = 0;
    for (let i = 0; i < iovcnt; i++) {
      const ptr = HEAP32[(iov + 8 * i) >> 2];
      const length = HEAP32[(iov + 8 * i + 4) >> 2];
      text += UTF8ArrayToString(HEAPU8, ptr, length);
      written += length;
    }
    if (fd === 1) codedemo.trace += text;
    else if (text.length > 0) console.warn(text.replace(/\n$/, ""));
    HEAP32[pnum >> 2] = written;
    return 0;
  },
});
