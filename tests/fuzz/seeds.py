#!/usr/bin/env python3
"""Writes the seed corpus of one fuzz target into a folder, made from the
project's own resources and from small inputs of the forms each target
reads. Used by scripts/fuzz:

    seeds.py <target> <folder> <repository root>
"""
import os
import struct
import sys


def chunk(code, body, be=False):
    n = struct.pack('>I' if be else '<I', len(body))
    return code + n + body + (b'\0' if len(body) & 1 else b'')


IXML = (b'<?xml version="1.0" encoding="UTF-8"?><BWFXML><IXML_VERSION>1.5</IXML_VERSION><PROJECT>P</PROJECT>'
        b'<SCENE>12A</SCENE><TAKE>3</TAKE><NOTE>a &amp; b</NOTE><USER>Desc=x</USER>'
        b'<TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT><TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX>'
        b'<NAME>L</NAME></TRACK><TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME>R</NAME></TRACK>'
        b'</TRACK_LIST><BEXT><BWF_DESCRIPTION>d</BWF_DESCRIPTION></BEXT></BWFXML>')


def chunks_seeds(root):
    fmt = struct.pack('<HHIIHH', 1, 2, 48000, 192000, 4, 16)
    bext = b'Desc'.ljust(602, b'\0') + b'A=PCM\0'
    info = b'INFO' + chunk(b'ISFT', b'abc\0')
    body = chunk(b'fmt ', fmt) + chunk(b'LIST', info) + chunk(b'data', bytes(range(64))) + chunk(b'bext', bext) + chunk(b'iXML', IXML)
    yield 'wav', b'RIFF' + struct.pack('<I', len(body) + 4) + b'WAVE' + body
    ds64 = struct.pack('<QQQI', 0, 64, 16, 0)
    body = chunk(b'ds64', ds64) + chunk(b'fmt ', fmt) + b'data' + struct.pack('<I', 0xffffffff) + bytes(64)
    yield 'rf64', b'RF64' + struct.pack('<I', 0xffffffff) + b'WAVE' + body
    comm = struct.pack('>hIh', 2, 16, 16) + bytes([0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0]) + b'sowt\0\0'
    body = chunk(b'FVER', b'\xa2\x80\x51\x40', True) + chunk(b'COMM', comm, True) + chunk(b'SSND', bytes(8) + bytes(64), True) + chunk(b'iXML', IXML, True)
    yield 'aifc', b'FORM' + struct.pack('>I', len(body) + 4) + b'AIFC' + body
    yield 'options.xml', (b'<?xml version="1.0" encoding="UTF-8"?>\r\n<!-- options --><Options>\r\n  <SendTipSeen value="1"/>\r\n'
                          b'  <AudioSetup><DEVICESETUP deviceType="ALSA" audioOutputDeviceName="a &gt; b"><MIDIINPUT name="x"/></DEVICESETUP></AudioSetup>\r\n'
                          b'  <Note value="&lt;![CDATA[&quot;]]&gt;"/>\r\n</Options>\r\n')


def id3_frame(fid, body):
    return fid + struct.pack('>I', len(body)) + b'\0\0' + body


def id3_tag(frames):
    size = len(frames)
    syncsafe = bytes([(size >> 21) & 0x7f, (size >> 14) & 0x7f, (size >> 7) & 0x7f, size & 0x7f])
    return b'ID3\x03\x00\x00' + syncsafe + frames


def metadata_seeds(root):
    yield 'ixml', IXML
    yield 'ixml-lower', IXML.replace(b'BWFXML', b'bwfxml')
    yield 'bext', (b'bwav description=A door slams\nbwav originator=Orvanta\nbwav originator ref=ref1\n'
                   b'bwav origination date=2024-01-02\nbwav origination time=10:11:12\nbwav coding history=A=PCM,F=48000\n'
                   b'bwav time reference=172800000\nISFT=tool\niXML=' + IXML + b'\n')
    png = b'\x89PNG\r\n\x1a\n' + bytes(24)
    frames = id3_frame(b'TIT2', b'\x00Title') + id3_frame(b'TPE1', b'\x01\xff\xfeA\x00r\x00') + \
        id3_frame(b'APIC', b'\x00image/png\x00\x03desc\x00' + png)
    yield 'id3', id3_tag(frames + bytes(16))


def csv_seeds(root):
    yield 'import.csv', (b'\xef\xbb\xbfUUID,Path,Description,Category,Keywords,Date Created\r\n'
                         b'0123456789abcdef0123456789abcdef,/sounds/a.wav,"A door, slams",DOORS,"[wood, ""old""]",2024-01-02T10:11:12Z\r\n'
                         b',/sounds/b.wav,Rain,WEATHER,[],\r\n\r\n'
                         b'x,"multi\nline",z\n')
    yield 'broken.csv', b'a,b\n"open quote,1\n"x"y,2\n'


def search_seeds(root):
    for i, text in enumerate([
            'door slam', '-wood (metal, glass) "exact word"', "dog* *cat 'single quoted'",
            '-(rain, wind) thunder*', 'a.b+c?[d]{2}(e|f)\\g^$', '\u00e9t\u00e9 \u6f22\u5b57 \U0001f600', '((( ,,, ))) - -- "']):
        yield 'text%d' % i, bytes([i % 4]) + text.encode('utf-8')


def cloud_seeds(root):
    sounds = (b'{"status":"success","code":0,"continuationToken":"abc","sounds":[{"id":"0123","description":"Door",'
              b'"category":"DOORS","durationSeconds":1.5,"sampleRate":48000,"bitDepth":24,"channelNumber":2,'
              b'"previewUrl":"https://x/p.mp3","artworkUrl":"https://x/a.png","userFlagIndex":1}]}')
    yield 'sounds', b'\x00\xc8\x00' + sounds
    yield 'libraries', b'\x00\xc8\x00' + b'[{"id":"lib1","name":"Library","userId":"u","sounds":3}]'
    yield 'error', b'\x01\x90\x00' + b'{"status":"error","code":13,"type":"TooLarge","message":"m","parameter":"p"}'
    yield 'number', b'\x00\xc8\x01' + b'12345678901234'
    yield 'empty', b'\x00\xcc\x01'


def handover_seeds(root):
    for i, text in enumerate([b'Orvanta://auth/0123456789abcdef', b'"orvanta://auth/token?x=1"', b'Orvanta://refresh-api',
                              b'--some-flag /path/to/file.wav', b"'ORVANTA://auth/'"]):
        yield 'message%d' % i, b'\x00' + text
        yield 'raw%d' % i, b'\x01' + struct.pack('>I', len(text)) + text


def startup_seeds(root):
    with open(os.path.join(root, 'resources', 'Themes', 'Dark Mode.json'), 'rb') as f:
        yield 'skin.json', f.read()
    with open(os.path.join(root, 'resources', 'Default.viewpreset'), 'rb') as f:
        yield 'default.viewpreset', f.read()
    yield 'skin-rgba.json', b'{"name":"x","data":{"colours":[{"name":"textA","rgba":[1,2,3,0.5]},{"name":"textB","linkedColour":"textA"}]}}'
    yield 'window.state', b'100 120 1400 900\r\n'
    yield 'window-fs.state', b'fs 0 0 1920 1080 frame 30 1 1 1\r\n'


def bson_element(key, value):
    k = key.encode() + b'\0'
    if isinstance(value, bool):
        return b'\x08' + k + (b'\x01' if value else b'\x00')
    if isinstance(value, int):
        return b'\x10' + k + struct.pack('<i', value)
    if isinstance(value, float):
        return b'\x01' + k + struct.pack('<d', value)
    if isinstance(value, str):
        s = value.encode() + b'\0'
        return b'\x02' + k + struct.pack('<i', len(s)) + s
    if isinstance(value, list):
        return b'\x04' + k + bson_document({str(i): v for i, v in enumerate(value)})
    if isinstance(value, tuple) and value[0] == 'regex':
        return b'\x0b' + k + value[1].encode() + b'\0' + value[2].encode() + b'\0'
    return b'\x03' + k + bson_document(value)


def bson_document(fields):
    body = b''.join(bson_element(k, v) for k, v in fields.items())
    return struct.pack('<i', len(body) + 5) + body + b'\0'


def op_msg(command, sequences=()):
    body = b'\0' + bson_document(command)
    for ident, docs in sequences:
        payload = ident.encode() + b'\0' + b''.join(bson_document(d) for d in docs)
        body += b'\x01' + struct.pack('<i', len(payload) + 4) + payload
    header = struct.pack('<iiii', 16 + 4 + len(body), 1, 0, 2013)
    return header + struct.pack('<I', 0) + body


def mongod_seeds(root):
    sound = {'userId': 'system', 'searchable': 'door slam wood', 'duration': 1.5, 'tags': ['a', 'b']}
    commands = [
        {'hello': 1, '$db': 'admin'},
        {'insert': 'sounds', 'documents': [sound, {'userId': 'u', 'searchable': 'rain', 'n': 3}], '$db': 'vesk'},
        {'createIndexes': 'sounds', 'indexes': [{'key': {'searchable': 'text'}, 'name': 'text'}, {'key': {'n': 1}, 'name': 'n_1'}], '$db': 'vesk'},
        {'find': 'sounds', 'filter': {'$and': [{'$or': [{'userId': 'u'}, {'userId': 'system'}]},
                                              {'searchable': {'$in': [('regex', '(?=.*door)', 'i')]}}]},
         'sort': {'n': -1}, 'projection': {'searchable': 1}, 'limit': 10, '$db': 'vesk'},
        {'find': 'sounds', 'filter': {'$text': {'$search': 'door -rain'}}, '$db': 'vesk'},
        {'aggregate': 'sounds', 'pipeline': [{'$match': {'n': {'$gte': 1}}}, {'$group': {'_id': '$userId', 'c': {'$sum': 1}}}],
         'cursor': {}, '$db': 'vesk'},
        {'update': 'sounds', 'updates': [{'q': {'n': 3}, 'u': {'$set': {'x': 'y'}, '$inc': {'n': 1}}, 'upsert': True}], '$db': 'vesk'},
        {'delete': 'sounds', 'deletes': [{'q': {'x': 'y'}, 'limit': 1}], '$db': 'vesk'},
        {'count': 'sounds', 'query': {}, '$db': 'vesk'},
        {'distinct': 'sounds', 'key': 'userId', '$db': 'vesk'},
        {'listCollections': 1, '$db': 'vesk'},
        {'getMore': 1, 'collection': 'sounds', '$db': 'vesk'},
    ]
    for i, command in enumerate(commands):
        yield 'command%d' % i, op_msg(command)
    yield 'sequence', op_msg({'insert': 'sounds', '$db': 'vesk'}, [('documents', [sound, {'a': 1}])])


def service_seeds(root):
    requests = [
        b'GET /download/version.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n',
        b'GET /files/artwork/abc.png HTTP/1.1\r\nHost: x\r\n\r\nGET /files/preview/abc.wav HTTP/1.1\r\nRange: bytes=0-99\r\n\r\n',
        b'POST /v1/collection/tree HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 45\r\n\r\n{"apiKey":"k","tree":{"id":"a","children":[]}}',
        b'GET /v2/authorize/authenticate-url/attempt1 HTTP/1.1\r\nHost: x\r\nUser-Agent: ov/1\r\n\r\n',
        b'POST /v2/authorize/identify HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 37\r\n\r\n'
        b'{"ApiKey":"token","ClientId":"client"}',
        b'POST /v2/orvanta/search HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n'
        b'1a\r\n{"query":"door","pageSize"\r\n4\r\n:10}\r\n0\r\n\r\n',
        b'POST /signin HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 22\r\n\r\n'
        b'attempt=a%20b&user=one',
        b'GET /v3/collection/user?apiKey=k&x=%zz HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n'
        b'GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n',
    ]
    for i, request in enumerate(requests):
        yield 'request%d' % i, request


TARGETS = {
    'fuzz_chunks': chunks_seeds,
    'fuzz_metadata': metadata_seeds,
    'fuzz_csv': csv_seeds,
    'fuzz_search': search_seeds,
    'fuzz_cloud_reply': cloud_seeds,
    'fuzz_handover': handover_seeds,
    'fuzz_startup_files': startup_seeds,
    'fuzz_mongod': mongod_seeds,
    'fuzz_service': service_seeds,
}


def main():
    target, folder, root = sys.argv[1:4]
    os.makedirs(folder, exist_ok=True)
    for name, data in TARGETS[target](root):
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
