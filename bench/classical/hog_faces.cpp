// A HOG sliding-window face detector for side-by-side measurement with the
// face road on the benchmark (run.sh builds and drives it).
//   hog_faces stock LIST            the library's own face detector
//   hog_faces TRAIN_FOLDER LIST C   one learned from TRAIN_FOLDER/faces.txt
//                                   and others.txt with soft-margin constant
//                                   C: 80-pixel window, 8-pixel cells
// LIST names grey images as written by detect.py ('rows cols' then the
// pixels); for each it prints '# NAME: N detections in T s' and one
// 'top bottom left right score' line per detection, best first.
#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/svm_threaded.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Scanner = dlib::scan_fhog_pyramid<dlib::pyramid_down<6>>;

dlib::array2d<unsigned char> readGrey(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  long rows = 0, cols = 0;
  in >> rows >> cols;
  in.get();
  dlib::array2d<unsigned char> image(rows, cols);
  for (long r = 0; r < rows; ++r) {
    in.read(reinterpret_cast<char*>(&image[r][0]), cols);
  }
  if (!in) {
    throw std::runtime_error("cannot read " + path);
  }
  return image;
}

std::vector<std::string> readLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Faces are whole training images padded by a margin: the face's window is
// the image less the margin on every side; the others hold no face.
dlib::object_detector<Scanner> train(const std::string& folder, double c) {
  dlib::array<dlib::array2d<unsigned char>> images;
  std::vector<std::vector<dlib::rectangle>> boxes;
  const long margin = 40;
  for (const std::string& kind : {"faces", "others"}) {
    for (const std::string& name : readLines(folder + "/" + kind + ".txt")) {
      images.push_back(readGrey(folder + "/" + name));
      const auto& image = images.back();
      std::vector<dlib::rectangle> faces;
      if (std::string(kind) == "faces") {
        faces.emplace_back(margin, margin, image.nc() - margin - 1, image.nr() - margin - 1);
      }
      boxes.push_back(faces);
    }
  }
  Scanner scanner;
  scanner.set_detection_window_size(80, 80);
  dlib::structural_object_detection_trainer<Scanner> trainer(scanner);
  trainer.set_num_threads(4);
  trainer.set_c(c);
  trainer.set_epsilon(0.01);
  return trainer.train(images, boxes);
}

template <typename Detector>
void detectAll(Detector& detector, const std::vector<std::string>& images) {
  for (const std::string& path : images) {
    const auto image = readGrey(path);
    const auto started = std::chrono::steady_clock::now();
    std::vector<dlib::rect_detection> found;
    detector(image, found, -1.0);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
      return a.detection_confidence > b.detection_confidence;
    });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("# %s: %zu detections in %.2f s\n", path.c_str(), found.size(), seconds);
    for (const auto& d : found) {
      std::printf("%ld %ld %ld %ld %.3f\n", d.rect.top(), d.rect.bottom() + 1, d.rect.left(),
                  d.rect.right() + 1, d.detection_confidence);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: hog_faces stock LIST | hog_faces TRAIN_FOLDER LIST C\n";
    return 2;
  }
  try {
    const std::string which = argv[1];
    const auto images = readLines(argv[2]);
    if (which == "stock") {
      auto detector = dlib::get_frontal_face_detector();
      detectAll(detector, images);
    } else {
      if (argc != 4) {
        std::cerr << "hog_faces: a learned detector needs its constant C\n";
        return 2;
      }
      auto detector = train(which, std::stod(argv[3]));
      detectAll(detector, images);
    }
  } catch (const std::exception& e) {
    std::cerr << "hog_faces: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
