#include "tools/quintarasim/quintara_bridge.h"

#include <string>
#include <vector>

std::shared_ptr<BridgeMeterSim> makeQuintaraBridgeMeter(std::shared_ptr<QuintaraMeterSim> meter) {
  BridgeMeterSim::Options options;
  options.identity = "QUINTARA " + meter->serial();
  auto bridge = std::make_shared<BridgeMeterSim>(options);
  std::weak_ptr<BridgeMeterSim> weak = bridge;
  bridge->setResponder([meter, weak](const std::string& line) -> std::string {
    std::vector<std::string> pieces = meter->answer(line);
    if (pieces.size() == 1) return std::move(pieces.front());
    // Pieces leave as data messages of their own.
    if (auto b = weak.lock()) {
      for (const std::string& p : pieces) b->sendData(p);
    }
    return {};
  });
  return bridge;
}
