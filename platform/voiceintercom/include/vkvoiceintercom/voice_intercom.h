/*
 * vkvoiceintercom: talk-back sound for the player facade. The microphone is
 * captured through SDL2, encoded to G.711 (A-law or mu-law as VIC_IniTalk
 * chose) and handed to the registered procedure; the camera's G.711 sound
 * given to VIC_SendVoiceData is decoded and played through SDL2.
 *
 * Threads: the capture procedure is called on SDL's audio capture thread.
 * The other functions may be called from any thread. Without an audio device
 * the layer logs that on stderr and stays silent (calls still succeed).
 */
#ifndef VKVOICEINTERCOM_VOICE_INTERCOM_H
#define VKVOICEINTERCOM_VOICE_INTERCOM_H

#ifdef __cplusplus
extern "C" {
#endif

#define VIC_CODEC_G711A 1
#define VIC_CODEC_G711U 2

/* Captured sound: 8 kHz mono G.711, length in bytes. */
typedef void (*VIC_CaptureCallback)(const unsigned char* data, int length);

/* Prepares capture and playback for codec 1 (A-law) or 2 (mu-law).
 * 0, or -1 for another codec. */
int VIC_IniTalk(int codec);
/* From now on captured sound goes to proc (null stops delivery). */
int VIC_RegisterCallBack(VIC_CaptureCallback proc);
/* Plays G.711 sound from the camera. 0, -1 when no talk was prepared. */
int VIC_SendVoiceData(const unsigned char* data, int length);
/* Stops capture and playback. */
int VIC_EndTalk(void);

/* For tests: 1 when a capture device is open, 1 when an output device is
 * open (0 when the layer is silent for lack of one). */
int VIC_HasCaptureDevice(void);
int VIC_HasPlaybackDevice(void);

/* G.711 codecs (ITU-T G.711), exposed for tests and other layers. */
unsigned char VIC_LinearToAlaw(short pcm);
short VIC_AlawToLinear(unsigned char a);
unsigned char VIC_LinearToUlaw(short pcm);
short VIC_UlawToLinear(unsigned char u);

#ifdef __cplusplus
}
#endif

#endif
