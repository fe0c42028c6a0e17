// Fake USB joysticks for "/dev/input/js<n>", declared by the input script or
// a test: the Linux joystick interface with its 8-byte events (each open
// starts with the initial state of every button and axis), JSIOCGNAME,
// JSIOCGBUTTONS and JSIOCGAXES.
#include <linux/joystick.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

#include "host/host.h"
#include "host/host_internal.h"

// Keeps the state of the pretend joysticks and one event queue for each open descriptor. A button
// or axis change is stored in the joystick and copied into each queue open on it, from which reads
// then take the events. Callers know a queue by its position in the vector, so closed entries are
// reused and not erased. The _locked functions take no lock and expect the host lock to be held;
// the host_joystick_ functions at the end take it themselves.
constexpr size_t JOYSTICK_QUEUE_EVENTS = 64;  // as the kernel's: the oldest are lost beyond

struct FakeJoystick {
    bool present = false;
    std::string name;
    std::vector<int16_t> buttons, axes;
};

struct JoystickQueue {
    // False marks a free slot, which the next open may take.
    bool used = false;
    bool unplugged = false;  // its joystick is gone: reads and ioctls fail with ENODEV
    int index = 0;
    std::deque<js_event> events;
};

struct HostJoysticks {
    FakeJoystick sticks[HOST_JOYSTICKS];
    std::vector<JoystickQueue> queues;
};
static HostJoysticks host_joysticks;

// Queue ids handed out earlier mean nothing after this, so the platform's reset closes its
// descriptors first.
void joystick_reset_locked() { host_joysticks = HostJoysticks{}; }

// The limit of 255 comes from the single byte in which an event holds its number and the ioctls
// return their counts. Declaring an index again replaces the name and sets its states to zero,
// without an event to queues already open.
bool joystick_declare_locked(int index, const std::string& name, int buttons, int axes) {
    if (index < 0 || index >= HOST_JOYSTICKS || buttons < 0 || buttons > 255 || axes < 0 || axes > 255) return false;
    FakeJoystick& stick = host_joysticks.sticks[index];
    stick.present = true;
    stick.name = name;
    stick.buttons.assign(static_cast<size_t>(buttons), 0);
    stick.axes.assign(static_cast<size_t>(axes), 0);
    return true;
}

bool joystick_exists_locked(int index) {
    return index >= 0 && index < HOST_JOYSTICKS && host_joysticks.sticks[index].present;
}

// The time is in milliseconds, cut to the 32 bits of the event. Trimming after the push keeps the
// newest: a 65th event drops the first.
static void queue_push(JoystickQueue& queue, uint8_t type, uint8_t number, int16_t value) {
    const js_event event{static_cast<uint32_t>(clock_now_locked() / HOST_NS_PER_MS), value, type, number};
    queue.events.push_back(event);
    if (queue.events.size() > JOYSTICK_QUEUE_EVENTS) queue.events.pop_front();
}

// Returns a queue id, not a descriptor, or -1 without such a joystick. The lowest free slot is
// taken: with 0 and 1 in use and 0 closed, the next open gets 0.
int joystick_open_locked(int index) {
    if (!joystick_exists_locked(index)) return -1;
    size_t id = 0;
    while (id < host_joysticks.queues.size() && host_joysticks.queues[id].used) id++;
    if (id == host_joysticks.queues.size()) host_joysticks.queues.emplace_back();
    // Taken only after the vector has grown, since growth may move its elements.
    JoystickQueue& queue = host_joysticks.queues[id];
    queue = JoystickQueue{true, false, index, {}};
    const FakeJoystick& stick = host_joysticks.sticks[index];
    // JS_EVENT_INIT lets a reader tell these starting values from real changes.
    for (size_t n = 0; n < stick.buttons.size(); n++)
        queue_push(queue, JS_EVENT_BUTTON | JS_EVENT_INIT, static_cast<uint8_t>(n), stick.buttons[n]);
    for (size_t n = 0; n < stick.axes.size(); n++)
        queue_push(queue, JS_EVENT_AXIS | JS_EVENT_INIT, static_cast<uint8_t>(n), stick.axes[n]);
    return static_cast<int>(id);
}

// The slot is emptied in place; erasing it would shift the ids of the queues behind it.
void joystick_close_locked(int queue) {
    if (queue >= 0 && static_cast<size_t>(queue) < host_joysticks.queues.size())
        host_joysticks.queues[static_cast<size_t>(queue)] = JoystickQueue{};
}

static void joystick_event_locked(int index, uint8_t type, int number, int value) {
    if (!joystick_exists_locked(index)) return;
    FakeJoystick& stick = host_joysticks.sticks[index];
    std::vector<int16_t>& states = type == JS_EVENT_BUTTON ? stick.buttons : stick.axes;
    if (number < 0 || static_cast<size_t>(number) >= states.size()) return;
    // Stored even when nobody has the joystick open, so that a later open reports the current
    // value.
    states[static_cast<size_t>(number)] = static_cast<int16_t>(value);
    for (JoystickQueue& queue : host_joysticks.queues)
        if (queue.used && queue.index == index)
            queue_push(queue, type, static_cast<uint8_t>(number), static_cast<int16_t>(value));
}

void joystick_button_locked(int index, int number, int value) {
    joystick_event_locked(index, JS_EVENT_BUTTON, number, value != 0 ? 1 : 0);
}

// Without the clamp the 16-bit cast would wrap: 40000 would become -25536 instead of 32767.
void joystick_axis_locked(int index, int number, int value) {
    joystick_event_locked(index, JS_EVENT_AXIS, number, std::clamp(value, -32768, 32767));
}

// The device disappears as the kernel's does when it is pulled out: what
// was not read yet is lost, open descriptors fail with ENODEV from then on,
// and the device file is gone.
void joystick_unplug_locked(int index) {
    if (!joystick_exists_locked(index)) return;
    // The index may be declared again later, but queues marked here stay dead until they are
    // closed and opened anew.
    host_joysticks.sticks[index] = FakeJoystick{};
    for (JoystickQueue& queue : host_joysticks.queues)
        if (queue.used && queue.index == index) {
            queue.unplugged = true;
            queue.events.clear();
        }
}

// Whole events only; nothing pending reads as EAGAIN, as a descriptor
// switched to non-blocking does.
long joystick_read_locked(int queue, void* buffer, size_t count) {
    if (queue < 0 || static_cast<size_t>(queue) >= host_joysticks.queues.size()) return -EBADF;
    // Tested before the empty queue, which would otherwise answer EAGAIN and make the reader wait
    // for a joystick that is gone.
    if (host_joysticks.queues[static_cast<size_t>(queue)].unplugged) return -ENODEV;
    std::deque<js_event>& events = host_joysticks.queues[static_cast<size_t>(queue)].events;
    if (count < sizeof(js_event)) return -EINVAL;
    if (events.empty()) return -EAGAIN;
    size_t done = 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // A count of 20 takes two events, 16 bytes, and leaves a third queued.
    while (!events.empty() && count - done >= sizeof(js_event)) {
        std::memcpy(out + done, &events.front(), sizeof(js_event));
        events.pop_front();
        done += sizeof(js_event);
    }
    return static_cast<long>(done);
}

int joystick_ioctl_locked(int queue, unsigned long request, void* argument) {
    if (queue < 0 || static_cast<size_t>(queue) >= host_joysticks.queues.size()) return -EBADF;
    if (host_joysticks.queues[static_cast<size_t>(queue)].unplugged) return -ENODEV;
    const FakeJoystick& stick = host_joysticks.sticks[host_joysticks.queues[static_cast<size_t>(queue)].index];
    if (argument == nullptr) return -EFAULT;
    // The caller's buffer size is coded in the request number, so it is masked out to recognise
    // the request at any size.
    if ((request & ~(static_cast<unsigned long>(_IOC_SIZEMASK) << _IOC_SIZESHIFT)) == JSIOCGNAME(0)) {
        const size_t room = _IOC_SIZE(request);
        if (room == 0) return 0;
        // The length counts the final zero: "Pad" returns 4 with ample room, and with room for 3
        // gives "Pa" and returns 3.
        const size_t length = std::min(stick.name.size() + 1, room);
        std::memcpy(argument, stick.name.c_str(), length - 1);
        static_cast<char*>(argument)[length - 1] = '\0';
        return static_cast<int>(length);
    }
    switch (request) {
    case JSIOCGBUTTONS:
        *static_cast<uint8_t*>(argument) = static_cast<uint8_t>(stick.buttons.size());
        return 0;
    case JSIOCGAXES:
        *static_cast<uint8_t*>(argument) = static_cast<uint8_t>(stick.axes.size());
        return 0;
    case JSIOCGVERSION:
        *static_cast<uint32_t*>(argument) = JS_VERSION;
        return 0;
    default:
        return -EINVAL;
    }
}

// The host must start first, because its first start resets the joysticks and would wipe out one
// declared before it.
bool host_joystick_add(int index, const std::string& name, int buttons, int axes) {
    HostLock lock(host_core().lock);
    host_start_locked(lock);
    return joystick_declare_locked(index, name, buttons, axes);
}

void host_joystick_button(int index, int number, int value) {
    HostLock lock(host_core().lock);
    joystick_button_locked(index, number, value);
}

void host_joystick_axis(int index, int number, int value) {
    HostLock lock(host_core().lock);
    joystick_axis_locked(index, number, value);
}

void host_joystick_unplug(int index) {
    HostLock lock(host_core().lock);
    joystick_unplug_locked(index);
}
