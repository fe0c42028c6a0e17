// The device files and mappings the hardware layer opens, the ones a PC does
// not have, and ordinary files passing through.
#include <fcntl.h>
#include <linux/fb.h>
#include <linux/joystick.h>
#include <linux/soundcard.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/host/host_fixture.h"

namespace {

using Devices = VirtualHandheld;

// No joystick is added in this test, so js0 counts as absent here. The spellings with a doubled
// slash and with ".." must open too, which holds only if a path is reduced to its plain form
// before it is looked up.
TEST_F(Devices, PathsOfTheHandheldOnlyAndNothingOfThePc) {
    struct Case {
        const char* path;
        bool opens;
    };
    const Case cases[] = {
        {"/dev/fb0", true},      {"/dev/fb1", true},          {"/dev/mem", true},
        {"/dev/mixer", true},    {"/dev/batt", true},         {"/dev/dsp", true},
        {"/dev//fb1", true},     {"/dev/input/../mem", true}, {"/dev/fb2", false},
        {"/dev/touchscreen/wm97xx", false}, {"/dev/mmuhack", false}, {"/dev/input/js0", false},
        {"/dev/sda", false},     {"/dev/input/mice", false},
    };
    for (const Case& c : cases) {
        // Cleared for each row, because a successful call need not reset errno and an ENOENT left
        // by an earlier row would satisfy the check below.
        errno = 0;
        const int fd = hw->open(c.path, O_RDWR);
        EXPECT_EQ(fd >= 0, c.opens) << c.path;
        if (!c.opens) {
            EXPECT_EQ(errno, ENOENT) << c.path;
        }
        if (fd >= 0) {
            EXPECT_EQ(hw->close(fd), 0);
        }
    }
}

TEST_F(Devices, MemoryIsMappedAtThePhysicalAddressesAndShared) {
    const int mem = hw->open("/dev/mem", O_RDWR);
    struct Range {
        uint64_t phys;
        size_t bytes;
        bool maps;
    };
    // The first four ranges meet without gaps: 0x3000000 + 0xDA4000 is 0x3DA4000, where the cursor
    // starts, and its 0x4000 bytes end at 0x3DA8000, the first YUV buffer. For the last buffer, 3
    // * 0x96000 is 0x1C2000, so it starts at 0x3FB5000. The refused rows probe the edges:
    // 0x3FFF000 + 0x2000 ends one 4 KB page past 0x4000000, and 0xC0010000 is the first address
    // after the register window.
    const Range ranges[] = {
        {0x3DA4000, 0x4000, true},                    // cursor
        {0x3DA8000, 0x4B000, true},                   // YUV layer 0, buffer 0
        {0x3DA8000 + 3 * 0x96000 + 0x4B000, 0x4B000, true},  // YUV layer 3, buffer 1: ends at 0x4000000
        {0x3000000, 0xDA4000, true},                  // second core
        {0xC0000000, 0x10000, true},                  // register window
        {0x1000000, 0x1000, false},                   // nothing there
        {0x3FFF000, 0x2000, false},                   // runs past the end
        {0xC0010000, 0x1000, false},
    };
    for (const Range& r : ranges) {
        // The physical address travels as the file offset, as with the real /dev/mem.
        void* map = hw->mmap(nullptr, r.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, mem, static_cast<off_t>(r.phys));
        EXPECT_EQ(map != MAP_FAILED, r.maps) << std::hex << r.phys;
        if (map != MAP_FAILED) {
            EXPECT_EQ(hw->munmap(map, r.bytes), 0);
        }
    }

    // Two mappings of the same bytes, as hw_init's second call makes them.
    auto* first = static_cast<uint8_t*>(hw->mmap(nullptr, 0x4000, PROT_READ | PROT_WRITE, MAP_SHARED, mem, 0x3DA4000));
    auto* second = static_cast<uint8_t*>(hw->mmap(nullptr, 0x4000, PROT_READ | PROT_WRITE, MAP_SHARED, mem, 0x3DA4000));
    // One byte written through the first mapping has to appear in the second and in the host's own
    // view of physical memory. A mapping that handed out a private copy would fail here.
    first[100] = 0x5A;
    EXPECT_EQ(second[100], 0x5A);
    EXPECT_EQ(host_physical(0x3DA4000 + 100, 1)[0], 0x5A);

    // The register window mapping holds the registers the table reaches.
    auto* window = static_cast<uint8_t*>(hw->mmap(nullptr, 0x10000, PROT_READ | PROT_WRITE, MAP_SHARED, mem, 0xC0000000));
    hw->reg_write16(window, 0x2934, 0x0305);
    uint16_t stored = 0;
    // Reads the window's bytes directly and not through the platform's register calls, so the test
    // sees that the write landed in the mapped memory itself.
    std::memcpy(&stored, window + 0x2934, 2);
    EXPECT_EQ(stored, 0x0305);
}

TEST_F(Devices, FrameBuffersAnswerTheirPhysicalStart) {
    uint32_t start[2] = {};
    for (int n = 0; n < 2; n++) {
        const int fd = hw->open(n == 0 ? "/dev/fb0" : "/dev/fb1", O_RDWR);
        fb_fix_screeninfo fix{};
        ASSERT_EQ(hw->ioctl(fd, FBIOGET_FSCREENINFO, &fix), 0);
        start[n] = static_cast<uint32_t>(fix.smem_start);
        EXPECT_GE(fix.smem_len, 153600u);
        auto* fb = static_cast<uint8_t*>(hw->mmap(nullptr, 153600, PROT_WRITE, MAP_SHARED, fd, 0));
        ASSERT_NE(fb, MAP_FAILED);
        // 153599 is the last byte of a 320x240 screen at two bytes a pixel, so the whole length
        // has to be reachable. The value differs per buffer, 0x40 and 0x41.
        fb[153599] = static_cast<uint8_t>(0x40 + n);
        EXPECT_EQ(host_physical(start[n] + 153599, 1)[0], 0x40 + n) << "the controller sees what the program drew";
    }
    EXPECT_GE(start[1] - start[0], 153600u) << "the two buffers do not overlap";
}

TEST_F(Devices, BatteryMixerAndRecordedCommands) {
    setenv("TOLVERN_HOST_BATTERY", "700", 1);
    // The reset comes after setenv so that the new level takes effect.
    host_reset();
    uint16_t level = 0;
    int fd = hw->open("/dev/batt", O_RDONLY);
    EXPECT_EQ(hw->read(fd, &level, 2), 2);
    EXPECT_EQ(level, 700);
    host_battery(650);
    // The same descriptor is read again without a seek: each read gives the present level, not the
    // next bytes of a file.
    EXPECT_EQ(hw->read(fd, &level, 2), 2);
    EXPECT_EQ(level, 650);
    hw->close(fd);

    const int mixer = hw->open("/dev/mixer", O_RDWR);
    struct Volume {
        int written, kept;
    };
    // The two channels sit in one byte each and are capped at 100 separately: 0x69 is 105 and is
    // kept as 0x64, while 0x50 is 80 and stays.
    for (const Volume& v : {Volume{0x5050, 0x5050}, Volume{0x6969, 0x6464}, Volume{0, 0}}) {
        int value = v.written;
        EXPECT_EQ(hw->ioctl(mixer, SOUND_MIXER_WRITE_PCM, &value), 0);
        EXPECT_EQ(host_mixer_pcm(), v.kept);
    }

    EXPECT_EQ(hw->system("insmod joydev"), 0);
    EXPECT_EQ(hw->chdir("/usr/gp2x"), 0);
    EXPECT_EQ(hw->fcloseall(), 0);
    EXPECT_EQ(hw->execl("/usr/gp2x/gp2xmenu", "gp2xmenu"), -1) << "never run on a PC";
    // The whole list is compared, so the order counts, and the battery and mixer calls above must
    // leave no entry in it.
    EXPECT_EQ(host_commands(), (std::vector<std::string>{"system insmod joydev", "chdir /usr/gp2x", "fcloseall",
                                                         "execl /usr/gp2x/gp2xmenu gp2xmenu"}));
    char cwd[256];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_STRNE(cwd, "/usr/gp2x") << "the process stays where it was";
}

TEST_F(Devices, OrdinaryFilesPassThrough) {
    const std::string path = temporary_folder() + "/file";
    const int fd = hw->open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(hw->write(fd, "tolvern", 7), 7);
    hw->close(fd);
    const int in = hw->open(path.c_str(), O_RDONLY);
    char text[8] = {};
    EXPECT_EQ(hw->read(in, text, 7), 7);
    EXPECT_STREQ(text, "tolvern");
    EXPECT_EQ(hw->fcntl(in, F_SETFL, O_NONBLOCK), 0);
    EXPECT_NE(hw->fcntl(in, F_GETFL, 0) & O_NONBLOCK, 0);
    hw->close(in);
}

// Reads exactly one event. The check does not end the test, so after a failed read the caller goes
// on with whatever the zeroed event holds.
js_event read_event(const HwPlatform* hw, int fd) {
    js_event event{};
    EXPECT_EQ(hw->read(fd, &event, sizeof event), static_cast<ssize_t>(sizeof event));
    return event;
}

TEST_F(Devices, FakeJoystickSpeaksTheLinuxJoystickInterface) {
    ASSERT_TRUE(host_joystick_add(1, "Test Pad", 10, 2));
    host_joystick_axis(1, 0, -32767);  // held before the program opens it
    const int fd = hw->open("/dev/input/js1", O_RDONLY);
    ASSERT_GE(fd, 0);
    // Without O_NONBLOCK a read of an empty queue would wait, and the EAGAIN check below could not
    // be made.
    EXPECT_EQ(hw->fcntl(fd, F_SETFL, O_NONBLOCK), 0);
    char name[128] = {};
    EXPECT_GT(hw->ioctl(fd, JSIOCGNAME(sizeof name), name), 0);
    EXPECT_STREQ(name, "Test Pad");
    uint8_t count = 0;
    EXPECT_EQ(hw->ioctl(fd, JSIOCGBUTTONS, &count), 0);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(hw->ioctl(fd, JSIOCGAXES, &count), 0);
    EXPECT_EQ(count, 2);

    // The initial state of every button and axis, flagged.
    js_event events[12];
    // Ten buttons and two axes make twelve events, buttons first, so axis 0 is at index 10 and
    // carries the position set before the open.
    EXPECT_EQ(hw->read(fd, events, sizeof events), static_cast<ssize_t>(sizeof events));
    EXPECT_EQ(events[0].type, JS_EVENT_BUTTON | JS_EVENT_INIT);
    EXPECT_EQ(events[10].type, JS_EVENT_AXIS | JS_EVENT_INIT);
    EXPECT_EQ(events[10].value, -32767);
    errno = 0;
    EXPECT_EQ(hw->read(fd, events, sizeof events), -1);
    EXPECT_EQ(errno, EAGAIN);

    // Event times are in milliseconds of virtual time, so these 25,000 microseconds show up as 25
    // below.
    hw->usleep(25000);
    host_joystick_button(1, 3, 1);
    // Buttons count from 0, so 9 is the last one and 10 the first past the end.
    host_joystick_button(1, 10, 1);  // a button it does not have
    const js_event pressed = read_event(hw, fd);
    EXPECT_EQ(pressed.type, JS_EVENT_BUTTON);
    EXPECT_EQ(pressed.number, 3);
    EXPECT_EQ(pressed.value, 1);
    EXPECT_EQ(pressed.time, 25u);
    errno = 0;
    // Four bytes are half a js_event. The size itself is refused, hence EINVAL and not EAGAIN.
    EXPECT_EQ(hw->read(fd, events, 4), -1) << "only whole events";
    EXPECT_EQ(errno, EINVAL);
    hw->close(fd);
}

// Pulled out, as the kernel's device: what was not read is lost, the open
// descriptor fails with ENODEV, the device file is gone; other joysticks
// carry on.
TEST_F(Devices, FakeJoystickUnplugged) {
    std::string error;
    // A joystick line gives number, buttons, axes and name; the other lines start with their time
    // in milliseconds.
    ASSERT_TRUE(host_script_load("joystick 0 4 2 Gone\njoystick 1 4 2 Stays\n10 js0 button 2 1\n"
                                 "20 js0 unplug\n30 js1 button 1 1\n",
                                 &error))
        << error;
    const int gone = hw->open("/dev/input/js0", O_RDONLY);
    const int stays = hw->open("/dev/input/js1", O_RDONLY);
    ASSERT_GE(gone, 0);
    ASSERT_GE(stays, 0);
    js_event events[6];
    // Takes the 4 + 2 initial events off both queues before time moves, so that only scripted
    // events can follow.
    EXPECT_EQ(hw->read(gone, events, sizeof events), static_cast<ssize_t>(sizeof events));
    EXPECT_EQ(hw->read(stays, events, sizeof events), static_cast<ssize_t>(sizeof events));
    // Passes all three scripted times. The press at 10 ms is still unread when js0 goes at 20 ms.
    hw->usleep(40000);
    errno = 0;
    EXPECT_EQ(hw->read(gone, events, sizeof events), -1);
    EXPECT_EQ(errno, ENODEV);
    uint8_t count = 0;
    EXPECT_EQ(hw->ioctl(gone, JSIOCGBUTTONS, &count), -1);
    EXPECT_EQ(errno, ENODEV);
    EXPECT_LT(hw->open("/dev/input/js0", O_RDONLY), 0);
    // This press comes at 30 ms, after the other joystick has gone.
    EXPECT_EQ(read_event(hw, stays).number, 1);
    hw->close(gone);
    hw->close(stays);
}

}  // namespace
