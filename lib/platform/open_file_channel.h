#pragma once

namespace papyrion::openFileChannel {

// The channel on which the host hands the library the files the operating system asks to open.
//   host -> library  "open"  argument: QStringList of absolute ".pdf" paths, in arrival order
//   library -> host  "ready" no argument; answer: QStringList of the paths queued before the
//                            channel existed (possibly empty); the queue is emptied
inline constexpr char name[] = "papyrion/open_file";
inline constexpr char openMethod[] = "open";
inline constexpr char readyMethod[] = "ready";

} // namespace papyrion::openFileChannel
