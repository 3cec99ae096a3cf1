#pragma once
// Device datasets of the AR camera SDK: the image targets that its tracker knows, as a pair of
// files per dataset in the SDK's folder (kDatasetFolder) of the persistent-data folder:
//
//   NAME.xml   the description, UTF-8:
//     <?xml version="1.0" encoding="UTF-8"?>
//     <SnowyCamDataset version="1" data="NAME.dat">
//       <ImageTarget name="train" width="0.21" entry="0"/>   (width: printed, metres)
//     </SnowyCamDataset>
//   NAME.dat   the data: the 8 bytes "SNCDAT1\n", a count (32-bit little-endian), then per entry
//              its name (length, bytes) and its reference picture as PNG (length, bytes).
//
// Opening checks everything against everything else (names, entry numbers, sizes, the PNGs), so
// a damaged or hostile pair is an error, never a crash or a half-read dataset.

#include <string>
#include <vector>

#include "platform/ar/reference_image_library.h"
#include "platform/render/image.h"
#include "platform/services/file_system.h"

namespace snowy::ar {

inline constexpr const char* kCameraSdkName = "SnowyCam";
// The folder, under the streaming assets and the persistent data, where the SDK keeps them.
inline constexpr const char* kDatasetFolder = "/SnowyCam/";

struct DatasetTarget {
  std::string name;
  float width_m = 0;
  Image picture;
};

struct EncodedDataset {
  std::string xml;
  std::vector<uint8_t> dat;
};

// The two files of a dataset named `name` (the XML names "NAME.dat").
EncodedDataset encode_dataset(const std::string& name, const std::vector<DatasetTarget>& targets);

struct OpenedDataset {
  std::vector<ReferenceImage> targets;  // each picture named after its target
  std::string error;                    // "" when the pair was read whole
  bool ok() const { return error.empty(); }
};

// Parses the two files' contents.
OpenedDataset parse_dataset(const std::string& xml, const std::vector<uint8_t>& dat);
// Opens NAME.xml and the DAT file it names, in the same folder, read through `files`.
OpenedDataset open_dataset(const std::string& xml_path,
                           const FileSystem& files = disk_file_system());

// Opens every dataset (*.xml) of a folder, in name order, and puts their targets into the
// library: a target gives a reference image of the same name its picture and printed width (the
// rest of what is known of that image stays), others are added. Returns one
// error line per dataset that could not be opened; a missing folder is no error.
std::vector<std::string> add_device_datasets(const std::string& folder,
                                             ReferenceImageLibrary& library,
                                             const FileSystem& files = disk_file_system());

}  // namespace snowy::ar
