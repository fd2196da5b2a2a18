// The frames of one shot: a numbered series of image files named by a pattern ("img_###.tif", "img_*.tif",
// "face_[fblrud].jpg") with a frame range and a step, a single image file, or an AVI movie. Opening reads only
// the first frame's header (or the movie's), which gives the frame size and pixel type; frames are decoded when
// they are asked for. GetFrame(n) delivers frame n converted to the sequence's type mask and de-interlaced by its
// field mode; every delivered frame is handed to the process-wide cache manager, which owns it from then on and
// may delete it whenever another object is registered, so callers of GetFrame use a frame at once or copy it. A
// caller that keeps a frame while other work (on any thread) registers objects takes it with PinFrame, which
// holds it until the pin goes:
//
//     if (CqdCachePin<CqdImage> frame = sequence.PinFrame(n)) Warp(*frame);
//     else Report(sequence.GetErrorMessage());
//
// A frame file whose picture no longer has the size the sequence was opened with is refused, not delivered.
// The frame requests, the flushes and GetErrorMessage may come from several threads at once (one decodes while
// the others wait); opening, closing and the setters run while no other thread uses the sequence.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "core/CqdCacheManager.h"
#include "core/CqdString.h"
#include "image/CqdImage.h"

class MvAviReader;

class CqdImageSequence {
public:
    // Closed, with type mask 3 (gray8 or RGB8).
    CqdImageSequence();
    CqdImageSequence(const CqdString& pattern, int first, int last, int step, int fieldMode, int typeMask);
    CqdImageSequence(const CqdString& movieName, int fieldMode, int typeMask);
    virtual ~CqdImageSequence();
    CqdImageSequence(const CqdImageSequence&) = delete;
    CqdImageSequence& operator=(const CqdImageSequence&) = delete;

    // Frame n, owned by the cache manager; null when the sequence is closed, n is outside first..last or off
    // the step, or the frame cannot be read (GetErrorMessage tells why: for a sequence whose open failed, why
    // that open failed).
    virtual CqdImage* GetFrame(int n);
    // The w x h rectangle at (x, y) of frame n, owned by the cache manager. Read straight from the file unless
    // the whole frame is cached (or the source is a movie); regions are never remembered as frames.
    virtual CqdImage* GetFrameRegion(int n, int x, int y, int w, int h);
    // GetFrame and GetFrameRegion with the image held in the cache until the pin goes; an empty pin where they
    // give null.
    CqdCachePin<CqdImage> PinFrame(int n);
    CqdCachePin<CqdImage> PinFrameRegion(int n, int x, int y, int w, int h);
    // Why the last frame or region request, or the last open, failed; empty after one that succeeded.
    std::string GetErrorMessage() const;
    virtual int GetWidth() const { return m_width; }
    virtual int GetHeight() const { return m_height; }
    virtual int GetFirstFrame() const { return m_first; }
    virtual int GetLastFrame() const { return m_last; }
    virtual int GetStep() const { return m_step; }
    virtual bool IsUncached() const { return false; }
    // 0 whole frames, 1 keep the even rows and rebuild the odd ones, 2 keep the odd rows. Flushes the frames
    // when the mode changes. Always true.
    virtual bool SetFieldMode(int mode);
    // Opens a pattern, or a single file when first equals last and the name is a file. Whatever was open is
    // closed first. Reads the first frame's header to learn the frame size and type, decoding nothing: 0 on
    // success, -1 (closed) otherwise, also for a step below 1 and a plain name that is not a readable file.
    virtual int OpenPattern(const CqdString& name, int first, int last, int step, int fieldMode);
    // Opens an AVI movie; frames are numbered from the stream's start. Closes what was open first. 0 or -1.
    virtual int OpenMovie(const CqdString& fileName, int fieldMode);
    // Holds the sequence to the size its user was made for (a project's shot, whose cameras and points are
    // in its pixels): when its frames have another size, every frame and region request fails, saying so,
    // until the sequence is opened again. Nothing for a closed sequence or one of that size.
    void HoldToSize(int width, int height);
    // Hands every frame back to the cache manager (locked frames stay with it) and forgets them. Always true.
    virtual bool FlushFrames();
    // Hands frame n back to the cache manager; false when the sequence never delivered it.
    virtual bool FlushFrame(int n);

    // Flushes the frames when the mask changes, since they were converted for the old one. Always true.
    bool SetTypeMask(int mask);
    int GetTypeMask() const { return m_typeMask; }
    // The pixel type frames are delivered in: the first frame's (or the movie's) under the type mask;
    // ImageTypeFloat while closed.
    ImageTypeCode GetFrameType() const;
    int GetFieldMode() const { return m_fieldMode; }
    bool IsOpen() const { return m_open; }
    bool IsMovie() const { return m_movie; }
    const CqdString& GetPattern() const { return m_pattern; }
    const CqdString& GetSourceName() const { return m_sourceName; }
    // Flushes the frames, releases the movie and resets to the closed state: 0, or -1 when it was not open.
    int Close();
    // The file of frame n; empty outside the range, off the step, past the end of a bracket list or for an
    // empty pattern.
    CqdString GetFrameFileName(int n) const;

    // One line describing the sequence: size, pattern, range and step, field mode.
    friend std::ostream& operator<<(std::ostream& out, const CqdImageSequence& sequence);

private:
    bool FrameNumberValid(int n) const;
    // The ...Locked operations run with m_mutex held.
    CqdCachePin<CqdImage> PinFrameLocked(int n);
    // The cached image of frame n, or an empty pin (a stale entry is erased).
    CqdCachePin<CqdImage> FindCachedFrameLocked(int n);
    void FlushFramesLocked();
    std::unique_ptr<CqdImage> LoadMovieFrame(int n);
    // An empty pin after recording the reason.
    CqdCachePin<CqdImage> FailLocked(std::string reason);
    void ResetLocked();
    // The two opens, whose reason for failing the public ones keep for the frame requests after.
    int OpenPatternSource(const CqdString& name, int first, int last, int step, int fieldMode);
    int OpenMovieSource(const CqdString& fileName, int fieldMode);

    // Guards the frame map and the error text, which frame requests from several threads change.
    mutable std::mutex m_mutex;
    std::map<std::int32_t, CqdCacheManager::Handle> m_frames;
    CqdString m_pattern;
    bool m_singleFile = false;
    CqdString m_sourceName;
    std::int32_t m_first = 0;
    std::int32_t m_last = 0;
    std::int32_t m_step = 1;
    std::int32_t m_fieldMode = 0;
    std::int32_t m_typeMask = ImageTypeGray8 | ImageTypeRGB8;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    ImageTypeCode m_sourceType = ImageTypeFloat;  // of the first frame as read, before the type mask
    CqdCacheManager& m_cache;
    bool m_open = false;
    bool m_movie = false;
    std::unique_ptr<MvAviReader> m_movieReader;
    std::string m_error;
    // Why the last open failed: what a frame request of the sequence left closed by it answers.
    std::string m_openError;
    // Why every request fails while the sequence is held to a size its frames do not have (HoldToSize).
    std::string m_sizeRefusal;
};

// True when the file opens and starts with "RIFF", with "AVI" at offset 8.
bool IsAviFile(const CqdString& fileName);

// The name with its first run of "#" (N of them: "%0Nd") or "*" ("%d") replaced by an integer conversion, and
// every other "%" doubled so that the result names its frames unambiguously; a name without such a run comes
// back with only its "%" doubled.
CqdString ConvertWildcardPattern(const CqdString& name);

// The series around a file: the last digit run of the file's name becomes "#" characters (a zero-filled run of
// more than one digit, one "#" per digit) or one "*", and first and last are the run's number. With scanFolder,
// the folder is listed: first is the file's number when it exists (else the smallest found), last the end of
// the unbroken run of numbers from first. A name without digits comes back unchanged with 0 and 0.
CqdString DetectSequenceFromFile(const CqdString& fileName, bool scanFolder, int& first, int& last);
