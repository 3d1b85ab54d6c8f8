// The library's eight exports over its one output job.
#include "ravelin/codecs.h"
#include "ravelin/dialogs.h"
#include "ravelin/graph.h"
#include "ravelin/log.h"
#include "ravelin/ravelin.h"

namespace {

// The one output job of the process.
ravelin::CCaptureGraphBuilder& Graph() {
  // Built on the first call and kept until the process ends, so the exports below work on the same
  // job. Init refuses a second graph with E_UNEXPECTED until Release has taken down the first.
  static ravelin::CCaptureGraphBuilder graph;
  return graph;
}

}  // namespace

extern "C" {

RAVELIN_API HRESULT Ravelin_Init(int asf, const char* fileName, const ALLOCATOR_PROPERTIES* audioProperties,
                                 const AM_MEDIA_TYPE* audioType, RavelinCodec* audioCompressor,
                                 const ALLOCATOR_PROPERTIES* videoProperties, const AM_MEDIA_TYPE* videoType,
                                 RavelinCodec* videoCompressor) {
  const HRESULT hr = Graph().Init(asf ? kSubtypeAsf : kSubtypeAvi, fileName,
                                  {audioProperties, audioType, audioCompressor},
                                  {videoProperties, videoType, videoCompressor});
  if (RVL_FAILED(hr)) return hr;
  // The settings of each external compressor, sound first; what the person
  // does there does not change the answer.
  GtkWindow* owner = ravelin::ActiveWindow();
  // Only compressors the caller handed in as filter objects are listed; encoders the graph makes
  // itself get no dialog. The list is filled by Init, and its pointers stay owned by the graph.
  for (GstElement* compressor : Graph().CompressorElements()) ravelin::ShowCompressorProperties(owner, compressor);
  return hr;
}

RAVELIN_API HRESULT Ravelin_Start(void) {
  if (!Graph().Built()) return E_UNEXPECTED;
  // Taken before the graph runs: a window a codec opens while starting would otherwise count as
  // the program's own and be left open.
  ravelin::SnapshotWindows();
  return Graph().Run();
}

RAVELIN_API HRESULT Ravelin_WriteFrame(int stream, const uint8_t* data, int size, const int64_t* start,
                                       const int64_t* stop) {
  // Any stream number other than RAVELIN_STREAM_AUDIO goes to the video stream.
  return Graph().WriteFrame(stream, data, size, start, stop);
}

RAVELIN_API HRESULT Ravelin_Stop(void) {
  ravelin::CloseWindowsOpenedSinceSnapshot();
  // Waits until the muxer has finished, then renames the temporary file to its target. The
  // pipeline stays, so Ravelin_Free is still needed before another Ravelin_Init.
  return Graph().Stop();
}

RAVELIN_API HRESULT Ravelin_Free(void) {
  ravelin::ClearWindowSnapshot();
  // Without a completed Ravelin_Stop this deletes the temporary file. S_FALSE means there was no
  // graph.
  return Graph().Release();
}

RAVELIN_API HRESULT Ravelin_GetNumberofCodecs(int video, int windowsMedia, int* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  ravelin::CCodecEnumerator& list = ravelin::SelectEnumerator(video != 0, windowsMedia != 0);
  if (HRESULT hr = list.EnsureEnumerated(); RVL_FAILED(hr)) return hr;
  return list.Count(count);
}

RAVELIN_API HRESULT Ravelin_GetCodecData(int video, int windowsMedia, unsigned index, const char** name,
                                         RavelinCodec** object) {
  // Either output may be null when not wanted.
  if (name != nullptr) *name = nullptr;
  if (object != nullptr) *object = nullptr;
  ravelin::CCodecEnumerator& list = ravelin::SelectEnumerator(video != 0, windowsMedia != 0);
  if (HRESULT hr = list.EnsureEnumerated(); RVL_FAILED(hr)) return hr;
  int count = 0;
  if (HRESULT hr = list.Count(&count); RVL_FAILED(hr)) return hr;
  // With three codecs, 0 to 2 pass; a caller's -1 becomes a huge unsigned value and is refused.
  if (index >= unsigned(count)) return E_INVALIDARG;
  if (name != nullptr) {
    if (HRESULT hr = list.Name(index, name); RVL_FAILED(hr)) return hr;
  }
  if (object != nullptr) return list.Object(index, object);
  return S_OK;
}

RAVELIN_API HRESULT Ravelin_ShowCodecSelectionDialog(void* parent, int video, int windowsMedia,
                                                     RavelinCodec** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // Packs both flags into one number: video with Windows Media gives 65537, sound without it 0.
  return ravelin::RunCompressionDialog(static_cast<GtkWindow*>(parent),
                                       (video != 0 ? 65536 : 0) + (windowsMedia != 0 ? 1 : 0), object);
}

}  // extern "C"
