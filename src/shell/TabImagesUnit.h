#pragma once
// The program's shared image list: 32 × 32 pictures, among them one for each tab of the main
// window in page order (login, buildings, doors, cylinders, groups, keys, cabinets, persons,
// transfer, deadlines, journal, users, help). The pictures are drawn here; the main window fills
// the list at start and gives the tab row its pictures from it.
#include <QIcon>
#include <QImage>
#include <vector>

namespace clavora {

class TImageList {
public:
    static constexpr int kEdge = 32;

    int count() const { return static_cast<int>(m_images.size()); }
    bool isEmpty() const { return m_images.empty(); }
    // An empty image / icon for an index outside the list.
    QImage image(int index) const;
    QIcon icon(int index) const;
    void add(QImage image) { m_images.push_back(std::move(image)); }
    void clear() { m_images.clear(); }

private:
    std::vector<QImage> m_images;
};

// The tab pictures, one per page in page order.
TImageList drawTabImages();

// The list the program shares (filled by the main window; empty before).
TImageList& gSharedImageList();
void resetSharedImageList();

} // namespace clavora
