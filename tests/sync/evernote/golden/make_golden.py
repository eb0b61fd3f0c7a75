#!/usr/bin/python3
# Writes the golden messages of the note store codec with python3-thrift's TBinaryProtocol
# (strict), field by field and without generated code: one "name hex" line each, on stdout.
import sys
from thrift.Thrift import TType, TMessageType
from thrift.transport.TTransport import TMemoryBuffer
from thrift.protocol.TBinaryProtocol import TBinaryProtocol

out = []


def message(name, method, mtype, seq, body):
    buf = TMemoryBuffer()
    p = TBinaryProtocol(buf, strictRead=True, strictWrite=True)
    p.writeMessageBegin(method, mtype, seq)
    body(p)
    p.writeMessageEnd()
    out.append((name, buf.getvalue().hex()))


def field(p, ftype, fid, write):
    p.writeFieldBegin('f', ftype, fid)
    write()
    p.writeFieldEnd()


def string(p, fid, v):
    field(p, TType.STRING, fid, lambda: p.writeString(v))


def binary(p, fid, v):
    field(p, TType.STRING, fid, lambda: p.writeBinary(v))


def i32(p, fid, v):
    field(p, TType.I32, fid, lambda: p.writeI32(v))


def i64(p, fid, v):
    field(p, TType.I64, fid, lambda: p.writeI64(v))


def boolean(p, fid, v):
    field(p, TType.BOOL, fid, lambda: p.writeBool(v))


def struct(p, fid, fields):
    def w():
        p.writeStructBegin('s')
        fields()
        p.writeFieldStop()
        p.writeStructEnd()
    field(p, TType.STRUCT, fid, w)


def string_list(p, fid, items):
    def w():
        p.writeListBegin(TType.STRING, len(items))
        for i in items:
            p.writeString(i)
        p.writeListEnd()
    field(p, TType.LIST, fid, w)


def struct_list(p, fid, items):
    def w():
        p.writeListBegin(TType.STRUCT, len(items))
        for fields in items:
            p.writeStructBegin('s')
            fields()
            p.writeFieldStop()
            p.writeStructEnd()
        p.writeListEnd()
    field(p, TType.LIST, fid, w)


def unknown(p, base):
    """A field of every type with ids the reader does not know."""
    boolean(p, base, True)
    field(p, TType.BYTE, base + 1, lambda: p.writeByte(-7))
    field(p, TType.DOUBLE, base + 2, lambda: p.writeDouble(2.5))
    field(p, TType.I16, base + 3, lambda: p.writeI16(-300))
    i32(p, base + 4, 77)
    i64(p, base + 5, 1 << 40)
    string(p, base + 6, 'skip me')
    struct(p, base + 7, lambda: (string(p, 2, 'inner'), struct(p, 3, lambda: i32(p, 1, 1))))

    def m():
        p.writeMapBegin(TType.STRING, TType.LIST, 1)
        p.writeString('k')
        p.writeListBegin(TType.I64, 2)
        p.writeI64(1)
        p.writeI64(2)
        p.writeListEnd()
        p.writeMapEnd()
    field(p, TType.MAP, base + 8, m)

    def s():
        p.writeSetBegin(TType.I32, 2)
        p.writeI32(1)
        p.writeI32(2)
        p.writeSetEnd()
    field(p, TType.SET, base + 9, s)
    struct_list(p, base + 10, [lambda: i32(p, 9, 9)])


def args(p, fields):
    p.writeStructBegin('args')
    string(p, 1, 'tok')
    fields()
    p.writeFieldStop()
    p.writeStructEnd()


def call(name, method, fields=lambda p: None):
    message(name, method, TMessageType.CALL, 1, lambda p: args(p, lambda: fields(p)))


def tag(p):
    string(p, 1, 'g-tag')
    string(p, 2, 'Work')
    string(p, 3, 'g-parent')
    i32(p, 4, 12)


def notebook(p):
    string(p, 1, 'g-nb')
    string(p, 2, 'Inbox')
    i32(p, 5, 7)
    boolean(p, 6, True)
    string(p, 12, 'Stack')
    struct(p, 17, lambda: (boolean(p, 2, False), boolean(p, 3, True), boolean(p, 8, False)))


def resource(p):
    string(p, 1, 'g-res')
    string(p, 2, 'g-note')
    struct(p, 3, lambda: (binary(p, 1, bytes.fromhex('00112233445566778899aabbccddeeff')), i32(p, 2, 3),
                          binary(p, 3, b'\x00\xffA')))
    string(p, 4, 'image/jpeg')
    struct(p, 11, lambda: string(p, 10, 'photo.jpg'))
    i32(p, 12, 30)


def note(p):
    string(p, 1, 'g-note')
    string(p, 2, 'Caf\u00e9 plan')
    string(p, 3, '<en-note>hi</en-note>')
    i32(p, 5, 21)
    i64(p, 6, 1700000000000)
    i64(p, 7, 1700000001000)
    i64(p, 8, 1700000002000)
    boolean(p, 9, True)
    i32(p, 10, 31)
    string(p, 11, 'g-nb')
    string_list(p, 12, ['g-tag', 'g-tag2'])
    struct_list(p, 13, [lambda: resource(p)])
    struct(p, 14, lambda: (i64(p, 19, 1700000003000), i64(p, 20, 1700000004000), string(p, 22, 'x.todo')))


def filt(p):
    for fid in (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13):
        boolean(p, fid, fid in (1, 3, 4, 5, 9))


call('call_getSyncState', 'getSyncState')
call('call_getFilteredSyncChunk', 'getFilteredSyncChunk',
     lambda p: (i32(p, 2, 5), i32(p, 3, 128), struct(p, 4, lambda: filt(p))))
call('call_listTags', 'listTags')
call('call_listNotebooks', 'listNotebooks')
call('call_getDefaultNotebook', 'getDefaultNotebook')
call('call_getNote', 'getNote',
     lambda p: (string(p, 2, 'g-note'), boolean(p, 3, True), boolean(p, 4, True), boolean(p, 5, False),
                boolean(p, 6, False)))
call('call_createTag', 'createTag', lambda p: struct(p, 2, lambda: tag(p)))
call('call_updateTag', 'updateTag', lambda p: struct(p, 2, lambda: tag(p)))
call('call_createNotebook', 'createNotebook', lambda p: struct(p, 2, lambda: notebook(p)))
call('call_updateNotebook', 'updateNotebook', lambda p: struct(p, 2, lambda: notebook(p)))
call('call_createNote', 'createNote', lambda p: struct(p, 2, lambda: note(p)))
call('call_updateNote', 'updateNote', lambda p: struct(p, 2, lambda: note(p)))
call('call_deleteNote', 'deleteNote', lambda p: string(p, 2, 'g-note'))


def result(p, fields):
    p.writeStructBegin('result')
    fields()
    p.writeFieldStop()
    p.writeStructEnd()


def reply(name, method, fields, seq=3):
    message(name, method, TMessageType.REPLY, seq, lambda p: result(p, lambda: fields(p)))


reply('reply_getSyncState', 'getSyncState',
      lambda p: (unknown(p, 40), struct(p, 0, lambda: (unknown(p, 50), i64(p, 1, 1700000000000),
                                                        i64(p, 2, 1600000000000), i32(p, 3, 4321)))))


def chunk(p):
    i64(p, 1, 1700000000000)
    i32(p, 2, 99)
    i32(p, 3, 120)
    unknown(p, 60)
    struct_list(p, 4, [lambda: (unknown(p, 70), note(p))])
    struct_list(p, 5, [lambda: (notebook(p), unknown(p, 70))])
    struct_list(p, 6, [lambda: tag(p)])
    string_list(p, 9, ['x-note'])
    string_list(p, 10, ['x-nb'])
    string_list(p, 11, ['x-tag1', 'x-tag2'])
    struct_list(p, 13, [lambda: (string(p, 2, 'Shared'), string(p, 7, 'g-ln'), i32(p, 8, 4),
                                 string(p, 11, 'LS'), unknown(p, 30))])


reply('reply_getFilteredSyncChunk', 'getFilteredSyncChunk', lambda p: struct(p, 0, lambda: chunk(p)))
reply('reply_listTags', 'listTags',
      lambda p: struct_list(p, 0, [lambda: tag(p), lambda: (string(p, 2, 'Home'), unknown(p, 80))]))
reply('reply_deleteNote', 'deleteNote', lambda p: i32(p, 0, 42))
reply('reply_userException', 'getSyncState',
      lambda p: struct(p, 1, lambda: (i32(p, 1, 9), string(p, 2, 'authenticationToken'), unknown(p, 20))))
reply('reply_systemException', 'getSyncState',
      lambda p: struct(p, 2, lambda: (i32(p, 1, 19), string(p, 2, 'slow down'), i32(p, 3, 60))))
reply('reply_notFoundException', 'getNote',
      lambda p: struct(p, 3, lambda: (string(p, 1, 'Note.guid'), string(p, 2, 'g-x'))))


def app_exception(p):
    p.writeStructBegin('TApplicationException')
    string(p, 1, "Invalid method name: 'getSyncState'")
    i32(p, 2, 1)
    p.writeFieldStop()
    p.writeStructEnd()


message('reply_applicationException', 'getSyncState', TMessageType.EXCEPTION, 3, app_exception)

for name, hexed in out:
    sys.stdout.write('%s %s\n' % (name, hexed))
