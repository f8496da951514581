#!/usr/bin/python3
"""RTSP server for tests and the demo, on loopback only.

Usage: rtsp_server.py [--port N] [--port-file FILE] [--live] NAME=CLIP [NAME=CLIP ...]

Serves each CLIP (a QuickTime file with H.264 or H.265 video and, optionally,
G.711 A-law audio) at rtsp://127.0.0.1:PORT/NAME. Every client gets the clip
from its start, in real time, with the parameter sets only in the session
description. With --live each clip is instead one stream shared by all
clients, played in real time from the server's start (as a camera does): a
client joins wherever the stream is, mostly between two key frames, and the
stream ends with the clip. With port 0 (the default) a free port is taken;
the port is printed as "PORT <n>" and written to FILE when given (written
whole, then renamed, so a reader never sees half of it); with --live only
once every stream is playing. Ends on SIGTERM or SIGINT.
"""
import argparse
import os
import signal
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

# Looked up once here: PyGObject resolves such names lazily and not safely
# across threads, and the probes below are set and run on streaming threads
# (seen as "PadProbeType has no attribute BUFFER" on a loaded machine).
PROBE_BUFFER = Gst.PadProbeType.BUFFER
PROBE_REMOVE = Gst.PadProbeReturn.REMOVE

PAYLOADERS = {
    "video/x-h264": "h264parse ! rtph264pay name=pay0 pt=96",
    "video/x-h265": "h265parse ! rtph265pay name=pay0 pt=96",
}


def video_caps(clip):
    """The caps name of the clip's video, found by a short discovery."""
    from gi.repository import GstPbutils

    info = GstPbutils.Discoverer.new(10 * Gst.SECOND).discover_uri(Gst.filename_to_uri(clip))
    audio = False
    video = None
    for s in info.get_stream_list():
        caps = s.get_caps()
        if caps is None:
            continue
        name = caps.get_structure(0).get_name()
        if name.startswith("video/"):
            video = name
        elif name == "audio/x-alaw":
            audio = True
    return video, audio


def launch_line(clip):
    video, audio = video_caps(clip)
    if video not in PAYLOADERS:
        raise SystemExit("%s: video %s not served" % (clip, video))
    loc = clip.replace("\\", "\\\\").replace('"', '\\"')
    line = '( filesrc location="%s" ! qtdemux name=d d.video_0 ! queue ! %s' % (loc, PAYLOADERS[video])
    if audio:
        line += " d.audio_0 ! queue ! rtppcmapay name=pay1 pt=8"
    return line + " )"


class LiveFactory(GstRtspServer.RTSPMediaFactory):
    """One shared stream per mount, whatever host and port a client named in
    its address (the default key holds both)."""

    def do_gen_key(self, url):
        return url.abspath


class Keeper:
    """A client of our own that holds a shared stream playing from the start,
    so that it runs whether or not anybody else watches."""

    def __init__(self, url, on_playing):
        self.playing = False
        self.on_playing = on_playing
        self.pipeline = Gst.Pipeline.new(None)
        src = Gst.ElementFactory.make("rtspsrc")
        src.set_property("location", url)
        src.set_property("protocols", "tcp")
        src.set_property("latency", 0)
        src.connect("pad-added", self.pad_added)
        self.pipeline.add(src)

    def pad_added(self, _src, pad):
        sink = Gst.ElementFactory.make("fakesink")
        sink.set_property("sync", False)
        sink.set_property("async", False)
        self.pipeline.add(sink)
        sink.sync_state_with_parent()
        pad.link(sink.get_static_pad("sink"))
        pad.add_probe(PROBE_BUFFER, self.first_buffer)

    def first_buffer(self, _pad, _info):
        if not self.playing:
            self.playing = True
            GLib.idle_add(self.on_playing)
        return PROBE_REMOVE

    def start(self):
        if self.pipeline.set_state(Gst.State.PLAYING) == Gst.StateChangeReturn.FAILURE:
            raise SystemExit("cannot start %s" % self.pipeline)

    def stop(self):
        self.pipeline.set_state(Gst.State.NULL)


def announce(port, port_file):
    print("PORT %d" % port, flush=True)
    if port_file:
        tmp = port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % port)
        os.replace(tmp, port_file)
    return False


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--port-file")
    ap.add_argument("--live", action="store_true")
    ap.add_argument("mounts", nargs="+")
    args = ap.parse_args()

    Gst.init(None)
    gi.require_version("GstPbutils", "1.0")
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(args.port))
    mounts = server.get_mount_points()
    names = []
    for m in args.mounts:
        name, sep, clip = m.partition("=")
        if not sep or not name or not os.path.isfile(clip):
            raise SystemExit("bad mount %r (NAME=CLIP of an existing file)" % m)
        factory = LiveFactory() if args.live else GstRtspServer.RTSPMediaFactory()
        factory.set_launch(launch_line(os.path.abspath(clip)))
        factory.set_shared(args.live)
        if args.live:
            # Not seekable, so a PLAY joins the stream where it is: clients ask
            # for npt=0-, which would seek it back for every viewer.
            factory.set_publish_clock_mode(GstRtspServer.RTSPPublishClockMode.CLOCK_AND_OFFSET)
        mounts.add_factory("/" + name, factory)
        names.append(name)

    if server.attach(None) == 0:
        raise SystemExit("cannot listen on 127.0.0.1:%d" % args.port)
    port = server.get_bound_port()
    keepers = []
    if args.live:
        def playing():
            if all(k.playing for k in keepers):
                announce(port, args.port_file)
            return False

        for name in names:
            keepers.append(Keeper("rtsp://127.0.0.1:%d/%s" % (port, name), playing))
        for k in keepers:
            k.start()
    else:
        announce(port, args.port_file)

    loop = GLib.MainLoop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, sig, loop.quit)
    loop.run()
    for k in keepers:
        k.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
