// The program's files without Emscripten's file system, which would be half
// of its script for two files that are only ever read: the page puts each
// shader file's bytes in Module.files (name -> Uint8Array) before main runs,
// and open, fstat, seek, read and close serve those alone, read only. Any
// other name is a file that does not exist.
mergeInto(LibraryManager.library, {
  $openFiles: {},

  __syscall_open__deps: ['$openFiles'],
  __syscall_open: function (path, flags, varargs) {
    var files = Module['files'] || {};
    var name = UTF8ToString(path);
    if (!Object.prototype.hasOwnProperty.call(files, name)) return -{{{ cDefine('ENOENT') }}};
    if ((flags & {{{ cDefine('O_ACCMODE') }}}) !== {{{ cDefine('O_RDONLY') }}}) return -{{{ cDefine('EROFS') }}};
    // The lowest descriptor free after the three standard streams.
    var fd = 3;
    while (openFiles[fd]) fd++;
    openFiles[fd] = { bytes: files[name], position: 0 };
    return fd;
  },

  __syscall_fstat64__deps: ['$openFiles'],
  __syscall_fstat64: function (fd, buf) {
    var file = openFiles[fd];
    if (!file) return -{{{ cDefine('EBADF') }}};
    HEAPU8.fill(0, buf, buf + {{{ C_STRUCTS.stat.__size__ }}});
    {{{ makeSetValue('buf', C_STRUCTS.stat.st_mode, cDefine('S_IFREG') + ' | 292', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.stat.st_size, 'file.bytes.length', 'i64') }}};
    return 0;
  },

  fd_seek__deps: ['$openFiles'],
  fd_seek: function (fd, {{{ defineI64Param('offset') }}}, whence, newOffset) {
    {{{ receiveI64ParamAsI32s('offset') }}}
    var file = openFiles[fd];
    if (!file) return {{{ cDefine('EBADF') }}};
    var offset = offset_high * 0x100000000 + (offset_low >>> 0);
    var base = whence === {{{ cDefine('SEEK_SET') }}} ? 0
      : whence === {{{ cDefine('SEEK_CUR') }}} ? file.position
        : whence === {{{ cDefine('SEEK_END') }}} ? file.bytes.length : NaN;
    var position = base + offset;
    if (!(position >= 0)) return {{{ cDefine('EINVAL') }}};
    file.position = position;
    {{{ makeSetValue('newOffset', '0', 'position', 'i64') }}};
    return 0;
  },

  fd_read__deps: ['$openFiles'],
  fd_read: function (fd, iov, iovcnt, pnum) {
    var file = openFiles[fd];
    if (!file) return {{{ cDefine('EBADF') }}};
    var num = 0;
    for (var i = 0; i < iovcnt; i++) {
      var ptr = {{{ makeGetValue('iov', C_STRUCTS.iovec.iov_base, 'i32') }}};
      var len = {{{ makeGetValue('iov', C_STRUCTS.iovec.iov_len, 'i32') }}};
      iov += {{{ C_STRUCTS.iovec.__size__ }}};
      var part = file.bytes.subarray(file.position, file.position + len);
      HEAPU8.set(part, ptr);
      file.position += part.length;
      num += part.length;
      if (part.length < len) break;
    }
    {{{ makeSetValue('pnum', 0, 'num', 'i32') }}};
    return 0;
  },

  fd_close__deps: ['$openFiles'],
  fd_close: function (fd) {
    if (!openFiles[fd]) return {{{ cDefine('EBADF') }}};
    delete openFiles[fd];
    return 0;
  },
});
