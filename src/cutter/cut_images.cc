#include "cutter/cut_images.h"

#include <string>
#include <utility>

#include "console/complainer.h"
#include "console/text_output.h"
#include "cutter/cut_sink.h"

namespace cutter {

int CutImages(facts::Source source, std::FILE* out, std::FILE* err, OutputFiles& files) {
  console::TextOutput outText(out);
  console::TextOutput errText(err);
  const std::string name = source.name;
  CutSink sink(name, outText, errText, files);
  // d88cut cuts whatever it recognises, in a file that is no D88 file too.
  facts::Examiner examiner(facts::Options{.imagesOfNoD88File = true, .tracks = false});
  examiner.Examine(std::move(source), sink);

  int status = sink.Status();
  // Nor did the run do its job when its lines were lost; the files were
  // written all the same.
  if (!console::FinishOutput("d88cut", outText, errText)) status = 1;
  std::fflush(err);
  return status;
}

}  // namespace cutter
