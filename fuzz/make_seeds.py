#!/usr/bin/env python3
"""Writes the seed corpora of fuzz/corpus/ (the ID3v2 seeds are written by
tests/id3/make_corpus.py): a few small valid inputs of each reader and the
damaged forms its code handles. Audio files come from the ffmpeg command.
Inputs a fuzzer found are added by hand beside these and kept as they are."""
import os, struct, subprocess, tempfile

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus')


def put(target, name, data):
    d = os.path.join(HERE, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)


def ffmpeg(args, suffix):
    with tempfile.TemporaryDirectory() as t:
        out = os.path.join(t, 'out' + suffix)
        subprocess.run(['ffmpeg', '-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i',
                        'sine=frequency=440:sample_rate=8000:duration=0.15', '-fflags', '+bitexact', '-flags', '+bitexact'] + args + [out], check=True)
        return open(out, 'rb').read()


# --- WAV

def wav(fmt_tag, channels, rate, bits, frames, extra_chunks=b'', data_size=None, extensible=False, sample=None,
        after=b'', magic=b'RIFF'):
    block = channels * bits // 8
    if extensible:
        fmt = struct.pack('<HHIIHHHHI', 0xFFFE, channels, rate, rate * block, block, bits, 22, bits, 3)
        fmt += struct.pack('<H', fmt_tag) + b'\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71'
    else:
        fmt = struct.pack('<HHIIHH', fmt_tag, channels, rate, rate * block, block, bits)
    body = bytes((i * 37) & 0xff for i in range(frames * block)) if sample is None else sample * frames
    size = len(body) if data_size is None else data_size
    chunks = b'fmt ' + struct.pack('<I', len(fmt)) + fmt + extra_chunks + b'data' + struct.pack('<I', size) + body
    chunks += b'\0' * (len(body) & 1) + after
    return magic + struct.pack('<I', 4 + len(chunks)) + b'WAVE' + chunks


def chunk(cid, body, claimed=None):
    return cid + struct.pack('<I', len(body) if claimed is None else claimed) + body + b'\0' * (len(body) & 1)


def id3_tag(frames, claimed=None):
    body = b''.join(fid + struct.pack('>I', len(data)) + b'\0\0' + data for fid, data in frames)
    n = len(body) if claimed is None else claimed
    return b'ID3\x03\x00\x00' + bytes([(n >> 21) & 0x7f, (n >> 14) & 0x7f, (n >> 7) & 0x7f, n & 0x7f]) + body


# The chunks besides the samples that readers take into memory, each well
# formed; the fuzzers find the sizes that lie. The last seeds claim a
# gigabyte in a few hundred bytes, as damaged files found in use did.
INFO = chunk(b'LIST', b'INFO' + chunk(b'INAM', b'A name\0') + chunk(b'IART', b'An artist\0'))
FACT = chunk(b'fact', struct.pack('<I', 50))
CUE = chunk(b'cue ', struct.pack('<I', 2) + b''.join(struct.pack('<II4sIII', i + 1, i * 20, b'data', 0, 0, i * 20)
                                                    for i in range(2)))
ADTL = chunk(b'LIST', b'adtl' + chunk(b'labl', struct.pack('<I', 1) + b'First\0'))
BEXT = chunk(b'bext', b'Description'.ljust(256, b'\0') + b'Originator'.ljust(32, b'\0') + bytes(32) + b'2001-01-01'
             + b'12:00:00' + struct.pack('<QH', 0, 1) + bytes(64 + 10 + 180) + b'A=PCM,F=8000\r\n')
ID3C = chunk(b'ID3 ', id3_tag([(b'TIT2', b'\x00Title'), (b'TPE1', b'\x00Artist'), (b'COMM', b'\x00eng\x00A note')]))
HUGE = 0x4BE00000
CLAIMS = {
    'list_info_claims_gigabytes.wav': wav(1, 2, 8000, 16, 10, extensible=True,
                                          after=chunk(b'LIST', b'INFO' + chunk(b'INAM', b'name', HUGE - 12), HUGE)),
    'bext_claims_gigabytes.wav': wav(1, 1, 8000, 16, 20, after=chunk(b'bext', bytes(700), HUGE)),
    'id3_claims_gigabytes.wav': wav(1, 1, 8000, 16, 20,
                                    after=chunk(b'ID3 ', id3_tag([(b'TIT2', b'\x00T')], 0x0FFFFFFF), HUGE)),
}


wavs = {
    'u8_mono.wav': wav(1, 1, 8000, 8, 300),
    's16_stereo.wav': wav(1, 2, 44100, 16, 600),
    's24_mono.wav': wav(1, 1, 48000, 24, 300),
    's32_stereo.wav': wav(1, 2, 22050, 32, 100),
    'f32_stereo.wav': wav(3, 2, 44100, 32, 100, sample=struct.pack('<ff', 0.5, -0.25)),
    'f64_mono.wav': wav(3, 1, 8000, 64, 100, sample=struct.pack('<d', -1.0)),
    'extensible_six.wav': wav(1, 6, 48000, 16, 64, extensible=True),
    'list_chunk_odd.wav': wav(1, 1, 8000, 16, 50, extra_chunks=b'LIST' + struct.pack('<I', 5) + b'INFOx\x00'),
    'streamed_size.wav': wav(1, 2, 44100, 16, 80, data_size=0xFFFFFFFF),
    'size_past_end.wav': wav(1, 1, 8000, 16, 40, data_size=100000),
    'many_channels.wav': wav(1, 1024, 8000, 16, 3),
    'no_data.wav': wav(1, 1, 8000, 16, 0)[:-8],
    'chunks_before_data.wav': wav(1, 2, 8000, 16, 50, extra_chunks=FACT + INFO + CUE + BEXT + ID3C),
    'chunks_after_data.wav': wav(1, 1, 8000, 16, 51, after=CUE + ADTL + INFO + BEXT + ID3C, extensible=True),
    **CLAIMS,
}
for name, data in wavs.items():
    put('wav_header', name, data)

# --- the decoder: a file of each format the program reads
put('decoder', 'tone.wav', ffmpeg(['-ac', '1', '-c:a', 'pcm_s16le'], '.wav'))
put('decoder', 'tone_f32_stereo.wav', wavs['f32_stereo.wav'])
put('decoder', 'six_channels.wav', wavs['extensible_six.wav'])
put('decoder', 'tone.mp3', ffmpeg(['-ac', '1', '-c:a', 'libmp3lame', '-b:a', '8k'], '.mp3'))
put('decoder', 'tone_stereo.mp3', ffmpeg(['-ac', '2', '-ar', '22050', '-c:a', 'libmp3lame', '-b:a', '32k',
                                          '-write_xing', '0'], '.mp3'))
put('decoder', 'tone.ogg', ffmpeg(['-ac', '1', '-c:a', 'libvorbis', '-q:a', '0'], '.ogg'))
put('decoder', 'tone.wma', ffmpeg(['-ac', '1', '-c:a', 'wmav2', '-b:a', '24k'], '.wma'))
for name in ['chunks_before_data.wav', 'chunks_after_data.wav', *CLAIMS]:
    put('decoder', name, wavs[name])
RF64 = wav(1, 1, 8000, 16, 30, magic=b'RF64', after=CUE + INFO)
RF64 = RF64[:12] + chunk(b'ds64', struct.pack('<QQQI', 0, 60, 30, 0)) + RF64[12:]
RF64 = RF64.replace(b'data' + struct.pack('<I', 60), b'data' + struct.pack('<I', 0xFFFFFFFF), 1)
put('decoder', 'rf64_chunks.wav', RF64)
put('decoder', 'id3_before_mp3.mp3', id3_tag([(b'TIT2', b'\x00Title'), (b'APIC', b'\x00image/png\x00\x03\x00png')])
    + ffmpeg(['-ac', '1', '-c:a', 'libmp3lame', '-b:a', '8k', '-id3v2_version', '0'], '.mp3'))

# --- MP3 probing

def mp3_header(version=3, kbps_index=9, rate_index=0, mono=False, padding=0):
    b1 = 0xE0 | (version << 3) | (1 << 1) | 1
    b2 = (kbps_index << 4) | (rate_index << 2) | (padding << 1)
    b3 = 0xC0 if mono else 0x00
    return bytes([0xFF, b1, b2, b3])


def mp3_frames(count, **kw):
    h = mp3_header(**kw)
    length = 144 * 128000 // 44100  # MPEG-1, 128 kbps, 44.1 kHz
    return (h + bytes(length - 4)) * count


def id3v2(size, ver=3, footer=False):
    ss = bytes([(size >> 21) & 0x7f, (size >> 14) & 0x7f, (size >> 7) & 0x7f, size & 0x7f])
    return b'ID3' + bytes([ver, 0, 0x10 if footer else 0]) + ss + bytes(size) + (b'3DI' + bytes(7) if footer else b'')


def xing(frames_count, byte_count, word=b'Xing'):
    h = mp3_header()
    body = bytes(32) + word + struct.pack('>III', 3, frames_count, byte_count)
    return h + body + bytes(417 - 4 - len(body))


frame = mp3_frames(1)
put('mp3_frames', 'cbr.mp3', mp3_frames(6))
put('mp3_frames', 'xing.mp3', xing(100, 41700) + mp3_frames(3))
put('mp3_frames', 'info.mp3', xing(5, 2085, b'Info') + mp3_frames(4))
put('mp3_frames', 'vbri.mp3', mp3_header() + bytes(32) + b'VBRI' + struct.pack('>HHIIHHHH', 1, 0, 5000, 12, 0, 0, 0, 0)
    + bytes(417 - 4 - 32 - 22) + mp3_frames(2))
put('mp3_frames', 'id3v2_then_audio.mp3', id3v2(200) + mp3_frames(3))
put('mp3_frames', 'two_tags_footer.mp3', id3v2(20, 4, footer=True) + id3v2(30) + mp3_frames(3))
put('mp3_frames', 'id3v1_and_ape.mp3', mp3_frames(3) + b'APETAGEX' + struct.pack('<IIII', 2000, 32, 0, 0x80000000)
    + bytes(8) + b'TAG' + bytes(125))
put('mp3_frames', 'bitrate_changes.mp3', mp3_frames(2) + mp3_header(kbps_index=5) + bytes(200) + mp3_frames(1))
put('mp3_frames', 'mpeg2_mono.mp3', (mp3_header(version=2, kbps_index=8, mono=True) + bytes(140)) * 4)
put('mp3_frames', 'garbage_then_sync.mp3', b'\xff\xfb\x00' * 20 + mp3_frames(3))
put('mp3_frames', 'xing_cut.mp3', xing(100, 41700)[:44])
# Lengths the frames contradict: a header counting more bytes than follow
# (a download cut short), and two frames at 8 kbit/s before zeros or before
# frames of another stream.
put('mp3_frames', 'info_cut_short.mp3', xing(100, 41700, b'Info') + mp3_frames(3))
low_rate = (mp3_header(version=0, kbps_index=1, rate_index=2, mono=True) + bytes(68)) * 2
put('mp3_frames', 'low_rate_then_zeros.mp3', low_rate + bytes(4096))
put('mp3_frames', 'low_rate_then_other_stream.mp3', low_rate + mp3_frames(3))
put('mp3_frames', 'id3v1_then_ape.mp3', mp3_frames(3) + b'TAG' + bytes(125) + b'APETAGEX'
    + struct.pack('<IIII', 2000, 32, 0, 0) + bytes(8))

# --- APE tags at the end of an MP3: as most writers put them (before an
# ID3v1 record), as some append them (after it), with a header, of version 1,
# with a picture, and damaged: items past the tag, a size past the file, a
# key without its end.

def ape_item(key, value, flags=0, claimed=None):
    return struct.pack('<II', len(value) if claimed is None else claimed, flags) + key + b'\0' + value


def ape_tag(items, version=2000, header=True, claimed=None, count=None):
    body = b''.join(items)
    size = len(body) + 32 if claimed is None else claimed
    n = len(items) if count is None else count
    flags = 0x80000000 if header else 0
    head = b'APETAGEX' + struct.pack('<IIII', version, size, n, flags | 0x20000000) + bytes(8) if header else b''
    return head + body + b'APETAGEX' + struct.pack('<IIII', version, size, n, flags) + bytes(8)


v1_record = b'TAG' + b'V1 Title'.ljust(30, b'\0') + bytes(94) + b'\xff'
texts = [ape_item(b'Title', 'Ape ★'.encode()), ape_item(b'Artist', b'One\0Two'), ape_item(b'Year', b'2005'),
         ape_item(b'Track', b'3/9'), ape_item(b'Genre', b'Blues'), ape_item(b'Comment', b'ape comment')]
put('apev2', 'before_id3v1.mp3', frame * 3 + ape_tag(texts) + v1_record)
put('apev2', 'after_id3v1.mp3', frame * 3 + v1_record + ape_tag(texts))
put('apev2', 'footer_only.mp3', frame * 3 + ape_tag(texts, header=False))
put('apev2', 'version1.mp3', frame * 3 + ape_tag(texts[:2], version=1000, header=False))
put('apev2', 'picture.mp3', frame * 3 + ape_tag([ape_item(b'Cover Art (Front)', b'front.jpg\0' + bytes(3000), flags=2)]
                                                + texts))
put('apev2', 'item_past_tag.mp3', frame * 3 + ape_tag([ape_item(b'Title', b'abc', claimed=0x7FFFF000)] + texts[1:]))
put('apev2', 'size_past_file.mp3', frame + ape_tag(texts, header=False, claimed=0x40000000))
put('apev2', 'count_of_millions.mp3', frame + ape_tag(texts, count=0xFFFFFFFF))
put('apev2', 'key_without_end.mp3', frame + ape_tag([struct.pack('<II', 3, 0) + b'Title' * 60]))

# --- the items-list file
KEYS = ['Inc', 'Type', 'Item Name', 'COL_FILE', 'COL_RANGE_ALL', 'COL_RANGE_START_TIME',
        'COL_RANGE_LENGTH_TIME', 'COL_TAG_ALBUM', 'COL_TAG_ARTIST', 'COL_TAG_COMMENT', 'COL_TAG_GEN',
        'COL_TAG_YEAR', 'COL_TAG_TITLE', 'COL_TAG_TRACK']


def record(values, edited=False):
    out = '<ITEM>' + ''.join('<%s>%s</%s>' % (k, v, k) for k, v in zip(KEYS, values))
    if edited:
        out += '<COL_TAG_EDITED>1</COL_TAG_EDITED>'
    return out + '</ITEM>'


plain = ['1', 'Audio', 'song.mp3', '/music/song.mp3', '1', '0', '0', 'Album', 'Artist', 'A comment', 'Rock',
         '1999', 'Title', '3']
escaped = ['1', 'Audio', 'a &amp; b &lt;c&gt;.wav', '/m/a &amp; b.wav', '0', '1000', '5000', '', 'Q &amp;A', 'one\r\ntwo',
           '', '', 'x &lt; y', '']
put('items_list', 'two_records.flst', (record(plain) + '\r\n' + record(escaped, True) + '\r\n').encode())
put('items_list', 'windows_1252.flst', record(plain[:9] + ['caf\xe9 \u20ac'] + plain[10:]).encode('cp1252') + b'\r\n')
put('items_list', 'mixed_bytes.flst', record(plain).encode() + record(plain[:2] + ['na\xefve'] + plain[3:]).encode('latin-1')
    + record(plain[:2] + ['\u00e9t\u00e9'] + plain[3:]).encode() + b'\r\n')
put('items_list', 'lead_and_broken.flst', b'junk before\r\n<ITEM><Inc>1</Inc><COL_FILE>/x</COL_FILE'
    b'<ITEM></Type><Type>Audio<ITEM><COL_TAG_EDITED>1</COL_TAG_EDITED>\r\n\r\n')
put('items_list', 'empty_fields.flst', (record([''] * 14) + '\r\n').encode())

# --- costs no header check sees: what a decoder builds from valid fields, a
# rate that sizes the resampler, a tag that inflates (the program bounds them
# by its workers' limits; the seeds keep the shapes in reach of the fuzzers)

class Bits:
    """Bits packed the way Vorbis packs them: the lowest first."""
    def __init__(self):
        self.out, self.n = bytearray(), 0

    def put(self, value, bits):
        for i in range(bits):
            if self.n % 8 == 0:
                self.out.append(0)
            if (value >> i) & 1:
                self.out[-1] |= 1 << (self.n % 8)
            self.n += 1


def ilog(x):
    return x.bit_length()


def vorbis_ident(rate=8000, channels=1):
    return b'\x01vorbis' + struct.pack('<IBIiiiBB', 0, channels, rate, 0, 0, 0, (11 << 4) | 8, 1)


def vorbis_comment():
    return b'\x03vorbis' + struct.pack('<I', 1) + b'x' + struct.pack('<I', 0) + b'\x01'


def vorbis_codebooks(books):
    """A setup of `books` codebooks of 32,500 sixteen-dimensional entries, each
    making a decoder build 2 MB of code vectors."""
    b = Bits()
    entries = 268 + 32232
    b.put(books - 1, 8)
    for _ in range(books):
        b.put(0x564342, 24); b.put(16, 16); b.put(entries, 24)
        b.put(1, 1); b.put(13, 5); b.put(268, ilog(entries)); b.put(32232, ilog(entries - 268))
        b.put(1, 4); b.put(0, 32); b.put(0, 32); b.put(0, 4); b.put(0, 1); b.put(0, 1)
    for v, n in [(0, 6), (0, 16), (0, 6), (1, 16), (0, 11), (0, 6), (0, 106), (0, 6), (0, 44), (0, 6), (0, 41), (1, 1)]:
        b.put(v, n)
    return b'\x05vorbis' + bytes(b.out)


def ogg_crc(data):
    crc = 0
    for x in data:
        crc ^= x << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04c11db7) & 0xffffffff if crc & 0x80000000 else (crc << 1) & 0xffffffff
    return crc


def ogg_page(packets, seq, flags, granule):
    segs, body = bytearray(), b''
    for p in packets:
        n = len(p)
        while n >= 255:
            segs.append(255); n -= 255
        segs.append(n); body += p
    h = b'OggS' + bytes([0, flags]) + struct.pack('<qIIIB', granule, 1234, seq, 0, len(segs)) + bytes(segs)
    return h[:22] + struct.pack('<I', ogg_crc(h + body)) + h[26:] + body


def ogg_vorbis(setup, granule=2048):
    return (ogg_page([vorbis_ident()], 0, 2, 0) + ogg_page([vorbis_comment(), setup], 1, 0, 0)
            + ogg_page([bytes(4), bytes(4)], 2, 4, granule))


def wav_vorbis(setup):
    extra = b''.join(struct.pack('>H', len(h)) + h for h in [vorbis_ident(), vorbis_comment(), setup])
    fmt = struct.pack('<HHIIHHH', 0x566F, 1, 8000, 0, 1, 0, len(extra)) + extra
    if len(fmt) % 2:
        fmt += b'\0'
    body = b'WAVE' + chunk(b'fmt ', fmt) + chunk(b'data', bytes(64))
    return b'RIFF' + struct.pack('<I', len(body)) + body


# 64 books, 133 MB when decoded in one process: the fuzzers' memory limit is 512 MB.
put('decoder', 'vorbis_codebooks.ogg', ogg_vorbis(vorbis_codebooks(64)))
put('decoder', 'vorbis_codebooks_in.wav', wav_vorbis(vorbis_codebooks(64)))
put('decoder', 'ogg_granule_of_years.ogg', ogg_vorbis(vorbis_codebooks(1), 1 << 45))


def tiny_rate(rate, block_align, size):
    fmt = struct.pack('<HHIIHH', 1, 1, rate, rate * 2, block_align, 16)
    body = b'WAVE' + chunk(b'fmt ', fmt) + chunk(b'data', bytes([0, 0x40, 0, 0xC0]) * (size // 4))
    return b'RIFF' + struct.pack('<I', len(body)) + body


for name, data in {'rate_1hz_align_65535.wav': tiny_rate(1, 65535, 4000),
                   'rate_30hz.wav': tiny_rate(30, 2, 4000)}.items():
    put('decoder', name, data)
    put('wav_header', name, data)


def syncsafe(v):
    return bytes([(v >> 21) & 0x7f, (v >> 14) & 0x7f, (v >> 7) & 0x7f, v & 0x7f])


def compressed_title(chars):
    import zlib
    text = b'\x03' + b'A' * chars
    content = syncsafe(len(text)) + zlib.compress(text, 9)
    frame = b'TIT2' + syncsafe(len(content)) + b'\x00\x09' + content
    return b'ID3\x04\x00\x00' + syncsafe(len(frame)) + frame


put('decoder', 'compressed_title_before.wav', compressed_title(1 << 20) + wav(1, 1, 8000, 16, 30))
put('mp3_frames', 'xing_frames_of_years.mp3', xing(0x7FFFFFFF, 0) + mp3_frames(3))

# --- cue sheets (the image beside them is disc.bin, written by the target)
cues = {
    'one_track.cue': 'FILE "disc.bin" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n',
    'three_tracks.cue': 'REM GENRE Rock\nPERFORMER "Someone"\nTITLE "An album"\nFILE "disc.bin" BINARY\n'
                        '  TRACK 01 AUDIO\n    TITLE "One"\n    INDEX 01 00:00:00\n'
                        '  TRACK 02 AUDIO\n    PREGAP 00:00:10\n    INDEX 00 00:01:00\n    INDEX 01 00:01:10\n'
                        '  TRACK 03 AUDIO\n    FLAGS DCP\n    INDEX 01 00:02:00\n',
    'mixed.cue': 'FILE "disc.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n'
                 '  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n',
    'backwards.cue': 'FILE "disc.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:02:00\n'
                     '  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n',
    'past_the_image.cue': 'FILE "disc.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n'
                          '  TRACK 02 AUDIO\n    INDEX 01 70:00:00\n',
    'missing_file.cue': 'FILE "nothere.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n',
    'catalog_isrc.cue': 'CATALOG 0123456789012\nFILE "disc.bin" BINARY\n  TRACK 01 AUDIO\n    ISRC ABCDE1234567\n'
                        '    INDEX 01 00:00:00\n    POSTGAP 00:00:05\n',
}
for name, text in cues.items():
    put('cue_sheet', name, text.encode())

# --- CDDB answers, each a whole conversation from the server's side
HEAD = '201 server CDDBP ready\r\n200 Hello and welcome\r\n201 OK, protocol version now: 6\r\n'
ENTRY = ('210 rock 0a000b02 CD database entry follows\r\n# xmcd\r\n#\r\nDISCID=0a000b02\r\n'
         'DTITLE=Artist / Album\r\nDYEAR=1999\r\nDGENRE=Rock\r\nTTITLE0=First\\nline\r\nTTITLE1=Sec\r\n'
         'TTITLE1=ond\r\nEXTD=\r\nPLAYORDER=\r\n.\r\n')
answers = {
    'exact.txt': HEAD + '200 rock 0a000b02 Artist / Album\r\n' + ENTRY,
    'inexact.txt': HEAD + '211 close matches\r\nrock 0a000b02 Artist / Album\r\njazz 0a000b03 Other\r\n.\r\n' + ENTRY,
    'various.txt': HEAD + '200 misc 0a000b02 x\r\n210 misc 0a000b02\r\nDTITLE=Various Artists / Hits\r\n'
                   'TTITLE0=Someone / A song\r\nTTITLE1=No separator\r\n.\r\n',
    'no_match.txt': HEAD + '202 No match found\r\n',
    'refused.txt': '432 No connections allowed\r\n',
    'old_protocol.txt': '200 server ready\n402 Already shook hands\n501 Illegal protocol level\n'
                        '200 rock 0a000b02 t\n401 not found\n',
    'bad_track.txt': HEAD + '200 rock 0a000b02 t\r\n210 ok\r\nTTITLE99=x\r\n.\r\n',
    'latin1_and_long.txt': HEAD + '200 rock 0a000b02 t\r\n210 ok\r\nDTITLE=Caf\xe9 / \xc0\r\n'.encode('latin-1').decode('latin-1')
                           + 'TTITLE0=' + 'x' * 300 + '\r\n.\r\n',
    'empty_entry.txt': HEAD + '200 rock 0a000b02 t\r\n210 ok\r\n# nothing\r\n.\r\n',
}
for name, text in answers.items():
    put('cddb', name, text.encode('latin-1'))

# --- the ID3v1 record at an MP3's end. The first byte of an input says
# whether the target writes the record back: odd (an MPEG frame's 0xFF, an
# ID3v2 tag's "I") writes, a leading zero byte only reads.

def id3v1(title=b'', artist=b'', album=b'', year=b'', comment=b'', track=None, genre=255, pad=b' '):
    def field(v, n):
        return v[:n].ljust(n, pad)
    tail = field(comment, 30) if track is None else field(comment, 28) + b'\0' + bytes([track])
    return b'TAG' + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) + tail + bytes([genre])


put('id3v1', 'v11_track.mp3', frame * 2 + id3v1(b'A title', b'An artist', b'An album', b'1999', b'A comment', 7, 17))
put('id3v1', 'v10_full_comment.mp3', frame * 2 + id3v1(b'T', comment=b'Thirty bytes of comment, all!!'))
put('id3v1', 'cp1252_and_zeros.mp3', frame + id3v1(b'Caf\xe9 \x80 \x93quoted\x94', b'\x81\x8d\x8f\x90\x9d',
                                                   b'Cut\0left over', b' 20', b'  blanks  ', 0, 80, pad=b'\0'))
put('id3v1', 'no_record.mp3', frame * 2)
put('id3v1', 'read_only.mp3', b'\0' + frame + id3v1(b'Only read', track=1, genre=0))
put('id3v1', 'just_a_record.mp3', id3v1(b'Nothing before'))
put('id3v1', 'one_byte_and_record.mp3', b'\xff' + id3v1(b'One byte before', year=b'2024'))
# "TAG" 128 bytes before the end, in the last item of an APE tag that ends
# the file: no ID3v1 record stands there.
put('id3v1', 'tag_inside_ape.mp3', frame + ape_tag([ape_item(b'Title', b'x'), ape_item(b'Comment', b'TAG' + bytes(93))],
                                                    header=False))

# --- the whole examination of a file in a worker. The last byte of an input
# picks the name the file is examined under (the low three bits: .mp3, .ogg,
# .flac, .wav, .wma, .opus, none, .MP3) and the request (the next bits:
# examine, examine with FFmpeg alone, read the tags); the bytes before it
# are the file.
NAMES = ['mp3', 'ogg', 'flac', 'wav', 'wma', 'opus', '', 'MP3']
EXAMINE, FFMPEG_ONLY, TAGS = 0, 8, 16


def examine(name, data, suffix, request=EXAMINE):
    put('media_examine', name, data + bytes([NAMES.index(suffix) | request]))


tagged = ['-metadata', 'title=A title', '-metadata', 'artist=An artist', '-metadata', 'date=2001']
mp3_tone = ffmpeg(['-ac', '1', '-c:a', 'libmp3lame', '-b:a', '8k', '-id3v2_version', '0'], '.mp3')
mp3_tagged = ffmpeg(['-ac', '1', '-c:a', 'libmp3lame', '-b:a', '8k'] + tagged, '.mp3')
flac_tone = ffmpeg(['-ac', '1', '-c:a', 'flac'] + tagged, '.flac')
examine('tone.mp3', mp3_tone, 'mp3')
examine('tags_everywhere.mp3', mp3_tagged + ape_tag(texts) + v1_record, 'mp3')
examine('tags_everywhere_read.mp3', mp3_tagged + ape_tag(texts) + v1_record, 'mp3', TAGS)
examine('length_cut_short.mp3', xing(100, 41700, b'Info') + mp3_frames(3), 'mp3')
examine('mp3_without_name', mp3_tone, '')
examine('upper_case.MP3', mp3_tagged, 'MP3', FFMPEG_ONLY)
examine('tone.ogg', ffmpeg(['-ac', '1', '-c:a', 'libvorbis', '-q:a', '0'] + tagged, '.ogg'), 'ogg')
examine('tone_ffmpeg.ogg', ffmpeg(['-ac', '2', '-c:a', 'libvorbis', '-q:a', '0'], '.ogg'), 'ogg', FFMPEG_ONLY)
examine('tone.flac', flac_tone, 'flac')
examine('cut_short_ffmpeg.flac', flac_tone[:-200], 'flac', FFMPEG_ONLY)
examine('id3_chunk_ffmpeg.wav', wavs['chunks_before_data.wav'], 'wav', FFMPEG_ONLY)
examine('id3_chunk_read.wav', wavs['chunks_after_data.wav'], 'wav', TAGS)
examine('many_channels.wav', wavs['many_channels.wav'], 'wav', FFMPEG_ONLY)
examine('tone.wma', ffmpeg(['-ac', '1', '-c:a', 'wmav2', '-b:a', '24k'] + tagged, '.wma'), 'wma', FFMPEG_ONLY)
examine('tone.opus', ffmpeg(['-ac', '1', '-c:a', 'libopus', '-b:a', '8k', '-ar', '48000'], '.opus'), 'opus')
examine('not_media', b'Not audio at all, only text.\n' * 4, '')
