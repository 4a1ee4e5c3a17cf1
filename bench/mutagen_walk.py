#!/usr/bin/python3
# The peer that format_bench times stampel against: a walk of a tree that
# opens every file with mutagen.File and reads what stampel --all-tags
# takes of it (artist, title, album, year, track, genre, comment) and its
# length, bit rate and sample rate, as a tagger written on mutagen would.
#
#   mutagen_walk.py TREE   (prints the count of files read and of lengths found)
import os
import sys

import mutagen

# Each field's keys in the tag families mutagen hands out: Xiph comments
# and APEv2 by name, MP4 atoms, ASF attributes, ID3v2 frames, RIFF INFO
# (as mutagen's WAVE and AIFF files carry ID3v2 only, their frames).
FIELDS = {
    "artist": ("artist", "ARTIST", "Artist", "\xa9ART", "Author", "TPE1"),
    "title": ("title", "TITLE", "Title", "\xa9nam", "TIT2"),
    "album": ("album", "ALBUM", "Album", "\xa9alb", "WM/AlbumTitle", "TALB"),
    "year": ("date", "DATE", "Year", "\xa9day", "WM/Year", "TDRC", "TYER"),
    "track": ("tracknumber", "TRACKNUMBER", "Track", "trkn", "WM/TrackNumber", "TRCK"),
    "genre": ("genre", "GENRE", "Genre", "\xa9gen", "WM/Genre", "TCON"),
    "comment": ("comment", "COMMENT", "Comment", "\xa9cmt", "Description", "COMM::eng"),
}


def first_value(tags, keys):
    for key in keys:
        try:
            value = tags[key]
        except (KeyError, ValueError, TypeError):
            continue
        if isinstance(value, list):
            value = value[0] if value else None
        if value is not None:
            return str(value)
    return None


def read(path):
    audio = mutagen.File(path)
    if audio is None:
        return None
    values = {}
    if audio.tags is not None:
        for field, keys in FIELDS.items():
            values[field] = first_value(audio.tags, keys)
    info = audio.info
    values["length"] = getattr(info, "length", 0)
    values["bitrate"] = getattr(info, "bitrate", 0)
    values["rate"] = getattr(info, "sample_rate", 0)
    return values


def main():
    files = 0
    lengths = 0
    for folder, _, names in os.walk(sys.argv[1]):
        for name in names:
            try:
                values = read(os.path.join(folder, name))
            except Exception:
                values = None
            files += 1
            if values is not None and values["length"]:
                lengths += 1
    print(files, lengths)


main()
