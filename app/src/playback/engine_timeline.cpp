#include "playback/engine_timeline.h"

#include <QDebug>
#include <algorithm>
#include <cmath>

// GLib names a structure member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <ges/ges.h>
#include <gst/controller/gstinterpolationcontrolsource.h>
#pragma pop_macro("signals")

namespace reelwick {

namespace {

// Sets a number property of an element's children (a double or a float, as the child has it).
void setNumber(GESTimelineElement* element, const char* property, double value)
{
    GObject* child = nullptr;
    GParamSpec* spec = nullptr;
    if (!ges_timeline_element_lookup_child(element, property, &child, &spec)) {
        qWarning() << "playback: no property" << property;
        return;
    }
    GValue held = G_VALUE_INIT;
    g_value_init(&held, spec->value_type);
    if (spec->value_type == G_TYPE_FLOAT)
        g_value_set_float(&held, float(value));
    else
        g_value_set_double(&held, value);
    GError* error = nullptr;
    if (!ges_timeline_element_set_child_property_full(element, property, &held, &error))
        qWarning() << "playback: cannot set" << property << (error ? error->message : "");
    g_clear_error(&error);
    g_value_unset(&held);
    g_param_spec_unref(spec);
    gst_object_unref(child);
}

// The channel counts of a medium's sounds, in the file's order.
std::vector<int> soundChannels(GESAsset* asset)
{
    std::vector<int> channels;
    GstDiscovererInfo* info = ges_uri_clip_asset_get_info(GES_URI_CLIP_ASSET(asset));
    if (!info) return channels;
    GList* streams = gst_discoverer_info_get_audio_streams(info);
    for (GList* stream = streams; stream; stream = stream->next)
        channels.push_back(int(gst_discoverer_audio_info_get_channels(GST_DISCOVERER_AUDIO_INFO(stream->data))));
    gst_discoverer_stream_info_list_free(streams);
    return channels;
}

// Where a clip's sound comes from: which of the file's sounds, and whether one of its channels
// alone, on both sides. As the render picks: `channel` above one is another sound of the file
// where it has that many, else that channel of the first sound.
struct SoundPick {
    int stream = 0;
    int channel = -1; // 0-based; -1: all of them
    int channels = 0; // of the stream picked
};

SoundPick soundPick(GESAsset* asset, const PlaybackClip& clip)
{
    const std::vector<int> channels = soundChannels(asset);
    SoundPick pick;
    if (clip.side < 0 && clip.channel > 1) {
        if (std::int64_t(channels.size()) >= clip.channel)
            pick.stream = int(clip.channel - 1);
        else if (!channels.empty() && channels.front() >= clip.channel)
            pick.channel = int(clip.channel - 1);
    }
    pick.channels = std::size_t(pick.stream) < channels.size() ? channels[std::size_t(pick.stream)] : 0;
    return pick;
}

// The clip's mark of which of its file's sounds it plays (the engine would take any one of them).
constexpr const char* soundStreamKey = "reelwick-sound-stream";

// Whether a track element plays the stream of its kind its clip wants: the first picture, the
// sound marked.
bool wantedStream(GESClip* clip, GESTrackElement* element)
{
    if (!ges_track_element_is_core(element)) return true;
    GESAsset* source = ges_extractable_get_asset(GES_EXTRACTABLE(element));
    GESAsset* file = ges_extractable_get_asset(GES_EXTRACTABLE(clip));
    if (!source || !GES_IS_URI_SOURCE_ASSET(source) || !file || !GES_IS_URI_CLIP_ASSET(file)) return true;
    GstDiscovererStreamInfo* stream = ges_uri_source_asset_get_stream_info(GES_URI_SOURCE_ASSET(source));
    GstDiscovererInfo* info = ges_uri_clip_asset_get_info(GES_URI_CLIP_ASSET(file));
    if (!stream || !info) return true;
    const bool sound = ges_track_element_get_track_type(element) == GES_TRACK_TYPE_AUDIO;
    const int wanted = sound ? GPOINTER_TO_INT(g_object_get_data(G_OBJECT(clip), soundStreamKey)) : 0;
    GList* streams = sound ? gst_discoverer_info_get_audio_streams(info) : gst_discoverer_info_get_video_streams(info);
    int index = 0;
    for (GList* each = streams; each; each = each->next, ++index)
        if (g_strcmp0(gst_discoverer_stream_info_get_stream_id(GST_DISCOVERER_STREAM_INFO(each->data)),
                gst_discoverer_stream_info_get_stream_id(stream))
            == 0)
            break;
    const bool listed = index < int(g_list_length(streams));
    gst_discoverer_stream_info_list_free(streams);
    return !listed || index == wanted;
}

// The timeline puts each element in the tracks of its kind, a file's other streams of a kind in none.
GPtrArray* selectTracks(GESTimeline* timeline, GESClip* clip, GESTrackElement* element, gpointer)
{
    GPtrArray* tracks = g_ptr_array_new();
    if (!wantedStream(clip, element)) return tracks;
    GList* all = ges_timeline_get_tracks(timeline);
    for (GList* track = all; track; track = track->next)
        if (GES_TRACK(track->data)->type & ges_track_element_get_track_type(element))
            g_ptr_array_add(tracks, gst_object_ref(track->data));
    g_list_free_full(all, gst_object_unref);
    return tracks;
}

// The source a clip plays: of a file with several streams of a kind, the one placed in a track
// (the others stay in the clip, unplayed).
GESTimelineElement* playedSource(GESClip* clip)
{
    for (GList* child = GES_CONTAINER_CHILDREN(clip); child; child = child->next)
        if (GES_IS_SOURCE(child->data) && ges_track_element_get_track(GES_TRACK_ELEMENT(child->data)))
            return GES_TIMELINE_ELEMENT(child->data);
    return nullptr;
}

// Makes a sound clip play one channel of its stream on both sides, at its full level: the
// converter in front of the clip's track format is given a matrix that takes that channel alone.
void playOneChannel(GESClip* clip, const SoundPick& pick)
{
    if (GESTimelineElement* source = playedSource(clip)) {
        GstElement* made = ges_track_element_get_element(GES_TRACK_ELEMENT(source));
        GstElement* format = made && GST_IS_BIN(made) ? gst_bin_get_by_name(GST_BIN(made), "audio-track-caps-filter") : nullptr;
        GstObject* chain = format ? gst_object_get_parent(GST_OBJECT(format)) : nullptr;
        GstElement* convert = nullptr;
        if (chain && GST_IS_BIN(chain))
            for (GList* each = GST_BIN_CHILDREN(GST_BIN(chain)); each && !convert; each = each->next) {
                GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(each->data));
                if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "audioconvert") == 0) convert = GST_ELEMENT(each->data);
            }
        if (convert) {
            std::string row = "<";
            for (int i = 0; i < pick.channels; ++i)
                row += std::string(i ? ", " : "") + (i == pick.channel ? "(float)1.0" : "(float)0.0");
            row += ">";
            gst_util_set_object_arg(G_OBJECT(convert), "mix-matrix", ("<" + row + ", " + row + ">").c_str());
        } else {
            qWarning() << "playback: cannot pick a channel of a sound";
        }
        if (chain) gst_object_unref(chain);
        if (format) gst_object_unref(format);
    }
}

// Adds an effect to a clip; false when the engine refused it.
bool addEffect(GESClip* clip, const char* description)
{
    GESEffect* effect = ges_effect_new(description);
    if (!effect) return false;
    if (!ges_container_add(GES_CONTAINER(clip), GES_TIMELINE_ELEMENT(effect))) {
        gst_object_unref(effect);
        return false;
    }
    return true;
}

// Puts a clip of `type` on `layer`: it is first laid with the source span it consumes, then given
// its speed, then stretched to its length on the timeline (a slowed clip would not fit its source
// otherwise).
GESClip* addClip(GESLayer* layer, GESAsset* asset, const PlaybackClip& clip, GESTrackType type, int stream = 0)
{
    const std::int64_t span = std::llround(double(clip.length) * clip.speed);
    GESClip* added = GES_CLIP(ges_asset_extract(asset, nullptr));
    if (!added) return nullptr;
    ges_timeline_element_set_start(GES_TIMELINE_ELEMENT(added), engineTime(clip.start));
    ges_timeline_element_set_inpoint(GES_TIMELINE_ELEMENT(added), engineTime(clip.source));
    ges_timeline_element_set_duration(GES_TIMELINE_ELEMENT(added), engineTime(span));
    ges_clip_set_supported_formats(added, type);
    g_object_set_data(G_OBJECT(added), soundStreamKey, GINT_TO_POINTER(stream));
    if (!ges_layer_add_clip(layer, added)) return nullptr;
    if (std::abs(clip.speed - 1) > 1e-6) {
        // Time effects: the picture at another rate, the sound at another tempo with its pitch kept.
        GESEffect* effect = ges_effect_new(type == GES_TRACK_TYPE_VIDEO ? "videorate" : "pitch");
        if (effect && ges_container_add(GES_CONTAINER(added), GES_TIMELINE_ELEMENT(effect)))
            setNumber(GES_TIMELINE_ELEMENT(effect), type == GES_TRACK_TYPE_VIDEO ? "rate" : "tempo", clip.speed);
        else if (effect)
            gst_object_unref(effect);
        if (!ges_timeline_element_set_duration(GES_TIMELINE_ELEMENT(added), engineTime(clip.length)))
            qWarning() << "playback: cannot give a clip its speed";
    }
    return added;
}

// Gives a clip's played source its opacity or gain through time (`property` "alpha" or "volume",
// `scale` the gain it has throughout): points on the timeline become points of the source's own time.
void giveEnvelope(GESClip* clip, const std::vector<PlaybackPoint>& envelope, const char* property, double scale)
{
    GESTimelineElement* source = playedSource(clip);
    if (envelope.empty() || !source) return;
    GstControlSource* control = gst_interpolation_control_source_new();
    g_object_set(control, "mode", GST_INTERPOLATION_MODE_LINEAR, nullptr);
    const GstClockTime start = GES_TIMELINE_ELEMENT_START(clip), inpoint = GES_TIMELINE_ELEMENT_INPOINT(source);
    for (const PlaybackPoint& point : envelope) {
        const GstClockTime at = std::max<GstClockTime>(engineTime(point.at), start);
        GError* error = nullptr;
        GstClockTime inner = ges_clip_get_internal_time_from_timeline_time(clip, GES_TRACK_ELEMENT(source), at, &error);
        g_clear_error(&error);
        // A still has no time of its own: its time is the timeline's from its start.
        if (!GST_CLOCK_TIME_IS_VALID(inner)) inner = inpoint + (at - start);
        gst_timed_value_control_source_set(GST_TIMED_VALUE_CONTROL_SOURCE(control), inner, std::clamp(point.value * scale, 0.0, 10.0));
    }
    // An opacity is a fraction already; a gain is the level itself, beyond one where raised.
    if (!ges_track_element_set_control_source(GES_TRACK_ELEMENT(source), control, property,
            g_strcmp0(property, "alpha") == 0 ? "direct" : "direct-absolute"))
        qWarning() << "playback: cannot fade" << property;
    gst_object_unref(control);
}

} // namespace

std::string engineUri(const PlaybackClip& clip)
{
    gchar* made = gst_filename_to_uri(clip.file.c_str(), nullptr);
    std::string uri = made ? made : "";
    g_free(made);
    if (!clip.frames || uri.rfind("file://", 0) != 0) return uri;
    // The engine's image sequence source reads the pattern (its "%" escaped in the address) and
    // takes its range and rate from the query.
    const PlaybackFrames& frames = *clip.frames;
    return "imagesequence://" + uri.substr(7) + "?start-index=" + std::to_string(frames.first)
        + "&stop-index=" + std::to_string(frames.first + frames.count - 1) + "&framerate="
        + std::to_string(frames.rateNum) + "/" + std::to_string(frames.rateDen);
}

GESTimeline* engineTimeline(const PlaybackPlan& plan, std::int64_t width, std::int64_t height,
    const std::function<GESAsset*(const std::string&)>& assetOf)
{
    GESTimeline* timeline = ges_timeline_new();
    g_signal_connect(timeline, "select-tracks-for-object", G_CALLBACK(selectTracks), nullptr);
    GESVideoTrack* video = ges_video_track_new();
    GstCaps* pictureCaps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, int(width), "height",
        G_TYPE_INT, int(height), "framerate", GST_TYPE_FRACTION, int(plan.rateNum), int(plan.rateDen), nullptr);
    ges_track_set_restriction_caps(GES_TRACK(video), pictureCaps);
    gst_caps_unref(pictureCaps);
    ges_timeline_add_track(timeline, GES_TRACK(video));
    GESAudioTrack* audio = ges_audio_track_new();
    GstCaps* soundCaps = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, 48000, "channels", G_TYPE_INT, 2, nullptr);
    ges_track_set_restriction_caps(GES_TRACK(audio), soundCaps);
    gst_caps_unref(soundCaps);
    ges_timeline_add_track(timeline, GES_TRACK(audio));

    // The pictures' layers, then under them the colours of dips.
    int pictureLayers = 1;
    for (const PlaybackClip& clip : plan.pictures)
        pictureLayers = std::max(pictureLayers, clip.layer + 1);
    std::vector<GESLayer*> pictures;
    for (int i = 0; i < pictureLayers; ++i)
        pictures.push_back(ges_timeline_append_layer(timeline));
    GESLayer* backdrops = ges_timeline_append_layer(timeline);
    for (auto [shown, clips] : { std::pair { true, &plan.pictures }, std::pair { false, &plan.backdrops } })
        for (const PlaybackClip& clip : *clips) {
            GESLayer* layer = shown ? pictures[std::size_t(std::max(clip.layer, 0))] : backdrops;
            GESAsset* asset = assetOf(engineUri(clip));
            if (!asset || !(ges_clip_asset_get_supported_formats(GES_CLIP_ASSET(asset)) & GES_TRACK_TYPE_VIDEO)) continue;
            if (GESClip* added = addClip(layer, asset, clip, GES_TRACK_TYPE_VIDEO))
                giveEnvelope(added, clip.envelope, "alpha", 1);
            else
                qWarning() << "playback: a picture was refused";
        }
    for (const auto& layer : plan.sounds) {
        GESLayer* sounds = ges_timeline_append_layer(timeline);
        for (const PlaybackClip& clip : layer) {
            GESAsset* asset = assetOf(engineUri(clip));
            if (!asset || !(ges_clip_asset_get_supported_formats(GES_CLIP_ASSET(asset)) & GES_TRACK_TYPE_AUDIO))
                continue;
            const SoundPick pick = soundPick(asset, clip);
            GESClip* added = addClip(sounds, asset, clip, GES_TRACK_TYPE_AUDIO, pick.stream);
            if (!added) {
                qWarning() << "playback: a sound was refused";
                continue;
            }
            // A mono sound is spread over both sides at −3 dB each, as the render's resampler does;
            // one channel picked of several goes to both sides at its full level.
            const double spread = pick.channel < 0 && pick.channels == 1 ? M_SQRT1_2 : 1.0;
            GESTimelineElement* source = playedSource(added);
            if (source) setNumber(source, "volume", std::clamp(clip.volume * spread, 0.0, 10.0));
            giveEnvelope(added, clip.envelope, "volume", clip.volume * spread);
            if (clip.side >= 0)
                addEffect(added, clip.side == 0 ? "audiopanorama method=simple panorama=-1.0"
                                                : "audiopanorama method=simple panorama=1.0");
            else if (pick.channel >= 0)
                playOneChannel(added, pick);
        }
    }
    // The cut ends where the plan ends, even where its last moment is a gap.
    ges_timeline_commit_sync(timeline);
    return timeline;
}

} // namespace reelwick
