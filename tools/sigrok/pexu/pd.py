##
## Decoder of libpexu's nibble bus for libsigrokdecode.
##
## Copyright (c) the libpexu authors. BSD 3-Clause licence (see LICENSE in
## the libpexu sources).
##

import sigrokdecode as srd

# Channel indices, in the order of optional_channels below.
CS1, CS2, CS3, CLOCK = 0, 1, 2, 3
OUT = (4, 5, 6, 7)           # out0..out3: the nibble the PC sends
STATUS = (8, 9, 10, 11)      # status4..status7_busy
CHIP_SELECTS = ((CS1, 1), (CS2, 2), (CS3, 3))

# Falling clock edges of a frame: device, endpoint, t3..t0, the check.
DEVICE_EDGE, ENDPOINT_EDGE, FIRST_VALUE_EDGE, CHECK_EDGE = 1, 2, 3, 7
ATTEMPTS = 3
IDLE_NIBBLE = 15             # undriven reply lines float high
READY_WORD = 0xFFFF
COMMAND_ENDPOINT, STATUS_ENDPOINT, ECHO_ENDPOINT = 0, 1, 15

(A_FRAME, A_DEVICE, A_ENDPOINT, A_CHECK_GOOD, A_CHECK_BAD, A_SENT, A_RECEIVED,
 A_ATTEMPT, A_TRANSACTION, A_STEP, A_CONFIG, A_PROBE, A_WARNING, A_DEVICE_WARNING) = range(14)


class ChannelError(Exception):
    pass


def hex16(value):
    return '?' if value is None else '0x%04X' % value


def number(value):
    return '?' if value is None else '%d' % value


def word_of(nibbles):
    if any(n is None for n in nibbles):
        return None
    return (nibbles[0] << 12) | (nibbles[1] << 8) | (nibbles[2] << 4) | nibbles[3]


def xor_all(nibbles):
    result = 0
    for n in nibbles:
        result ^= n
    return result


class Frame:
    '''One chip-select period: the nibbles of each falling clock edge.'''

    def __init__(self, ss, line):
        self.ss = ss
        self.es = ss
        self.line = line
        self.edges = 0
        self.edge_at = []          # sample number of each falling edge
        self.sent = {}             # edge -> nibble on the out lines
        self.reply = {}            # edge -> nibble sampled before the next write
        self.pending = None        # edge whose reply the next write samples

    def complete(self):
        return self.edges >= CHECK_EDGE

    def field(self, table, edge):
        return table.get(edge)

    @property
    def device(self):
        return self.sent.get(DEVICE_EDGE)

    @property
    def endpoint(self):
        return self.sent.get(ENDPOINT_EDGE)

    def value_sent(self):
        return word_of([self.sent.get(e) for e in range(FIRST_VALUE_EDGE, CHECK_EDGE)])

    def value_received(self):
        return word_of([self.reply.get(e) for e in range(FIRST_VALUE_EDGE, CHECK_EDGE)])

    def check_sent(self):
        return self.sent.get(CHECK_EDGE)

    def check_answered(self):
        return self.reply.get(CHECK_EDGE)

    # The check over the ten nibbles as the lines carried them, or None
    # when a side is not wired.
    def check_expected(self):
        nibbles = [self.sent.get(e) for e in range(DEVICE_EDGE, CHECK_EDGE)]
        nibbles += [self.reply.get(e) for e in range(FIRST_VALUE_EDGE, CHECK_EDGE)]
        if any(n is None for n in nibbles):
            return None
        return xor_all(nibbles)

    def good(self):
        '''True or False when both sides are wired, else None.'''
        sent, answered = self.check_sent(), self.check_answered()
        if sent is None or answered is None:
            return None
        return sent == answered

    def lines_idle(self):
        replies = [self.reply.get(e) for e in range(FIRST_VALUE_EDGE, CHECK_EDGE + 1)]
        return all(r == IDLE_NIBBLE for r in replies)

    def name(self):
        return 'CS%d device %s endpoint %s' % (self.line, number(self.device), number(self.endpoint))


class Exchange:
    '''What the PC did with one device, from its first frame to its last.'''

    def __init__(self, first):
        self.ss = first.ss
        self.es = first.es
        self.line = first.line
        self.device = first.device


class Transaction(Exchange):
    '''Up to three attempts of one frame, as the PC repeats a bad check.'''

    def __init__(self, frame):
        Exchange.__init__(self, frame)
        self.endpoint = frame.endpoint
        self.sent = frame.value_sent()
        self.attempts = 0
        self.result = None         # the value received, None while failed
        self.all_idle = True
        self.done = False

    def key(self):
        return (self.line, self.device, self.endpoint, self.sent)

    def name(self):
        return 'CS%d device %s endpoint %s' % (self.line, number(self.device), number(self.endpoint))


class Handshake(Exchange):
    '''The configuration handshake on endpoints 0 and 1.'''

    def __init__(self, transaction):
        Exchange.__init__(self, transaction)
        self.phase = 'ready'       # then 'command', then 'reply'
        self.polls = 0
        self.poll_ss = None
        self.command = None

    def name(self):
        return 'CS%d device %s' % (self.line, number(self.device))


class Decoder(srd.Decoder):
    api_version = 3
    id = 'pexu'
    name = 'pexu'
    longname = 'libpexu nibble bus'
    desc = 'Framed 16-bit transactions on a PC parallel port (libpexu).'
    license = 'bsd'
    inputs = ['logic']
    outputs = []
    tags = ['Embedded/industrial', 'PC']
    optional_channels = (
        {'id': 'cs1', 'name': 'CS1', 'desc': 'Chip select 1 (data bit 2, pin 4)'},
        {'id': 'cs2', 'name': 'CS2', 'desc': 'Chip select 2 (data bit 1, pin 3)'},
        {'id': 'cs3', 'name': 'CS3', 'desc': 'Chip select 3 (data bit 0, pin 2)'},
        {'id': 'clock', 'name': 'CLOCK', 'desc': 'Clock (data bit 3, pin 5)'},
        {'id': 'out0', 'name': 'OUT0', 'desc': 'Sent nibble bit 0 (data bit 4, pin 6)'},
        {'id': 'out1', 'name': 'OUT1', 'desc': 'Sent nibble bit 1 (data bit 5, pin 7)'},
        {'id': 'out2', 'name': 'OUT2', 'desc': 'Sent nibble bit 2 (data bit 6, pin 8)'},
        {'id': 'out3', 'name': 'OUT3', 'desc': 'Sent nibble bit 3 (data bit 7, pin 9)'},
        {'id': 'status4', 'name': 'STATUS4', 'desc': 'Reply bit 3 (status bit 4, pin 13, Select)'},
        {'id': 'status5', 'name': 'STATUS5', 'desc': 'Reply bit 2 (status bit 5, pin 12, Paper end)'},
        {'id': 'status6', 'name': 'STATUS6', 'desc': 'Reply bit 0 (status bit 6, pin 10, Ack)'},
        {'id': 'status7_busy', 'name': 'STATUS7_BUSY',
         'desc': 'Reply bit 1 (status bit 7, pin 11, Busy)'},
    )
    options = (
        {'id': 'status', 'desc': 'Status lines as',
         'default': 'register', 'values': ('register', 'pins')},
    )
    annotations = (
        ('frame', 'Frame'),
        ('device', 'Device'),
        ('endpoint', 'Endpoint'),
        ('check-good', 'Check good'),
        ('check-bad', 'Check bad'),
        ('sent', 'Nibble sent'),
        ('received', 'Nibble received'),
        ('attempt', 'Attempt'),
        ('transaction', 'Transaction'),
        ('handshake-step', 'Handshake step'),
        ('handshake', 'Configuration handshake'),
        ('probe', 'Presence probe'),
        ('warning', 'Warning'),
        ('device-warning', 'Device warning'),
    )
    annotation_rows = (
        ('frames', 'Frames', (A_FRAME,)),
        ('fields', 'Fields', (A_DEVICE, A_ENDPOINT, A_CHECK_GOOD, A_CHECK_BAD)),
        ('sent', 'Sent', (A_SENT,)),
        ('received', 'Received', (A_RECEIVED,)),
        ('attempts', 'Attempts', (A_ATTEMPT,)),
        ('transactions', 'Transactions', (A_TRANSACTION,)),
        ('handshake-steps', 'Handshake steps', (A_STEP,)),
        ('handshakes', 'Handshakes and probes', (A_CONFIG, A_PROBE)),
        ('warnings', 'Warnings', (A_WARNING,)),
        ('device-warnings', 'Device warnings', (A_DEVICE_WARNING,)),
    )

    def __init__(self):
        self.reset()

    def reset(self):
        self.frame = None
        self.joined_mid_frame = False
        self.transaction = None
        self.handshake = None
        self.echoes = []
        self.told_unjudged = False

    def start(self):
        self.out_ann = self.register(srd.OUTPUT_ANN)

    def put_text(self, ss, es, cls, texts):
        self.put(ss, max(es, ss), self.out_ann, [cls, texts])

    # Warnings about one frame, and about a device over several.
    def warn(self, ss, es, text):
        self.put_text(ss, es, A_WARNING, [text])

    def warn_device(self, ss, es, text):
        self.put_text(ss, es, A_DEVICE_WARNING, [text])

    # ---- Lines ------------------------------------------------------------

    def line_of(self, pins, index):
        return pins[index] if self.wired[index] else None

    def nibble_sent(self, pins):
        bits = [self.line_of(pins, i) for i in OUT]
        if None in bits:
            return None
        return bits[0] | (bits[1] << 1) | (bits[2] << 2) | (bits[3] << 3)

    # The reply nibble as the PC maps its status register: bit 0 from
    # status bit 6, bit 1 from status bit 7 read inverted (Busy, which the
    # port inverts), bit 2 from status bit 5, bit 3 from status bit 4.
    def nibble_received(self, pins):
        s4, s5, s6, s7 = [self.line_of(pins, i) for i in STATUS]
        if None in (s4, s5, s6, s7):
            return None
        busy_line = s7 if self.options['status'] == 'pins' else 1 - s7
        return s6 | (busy_line << 1) | (s5 << 2) | (s4 << 3)

    def selected_lines(self, pins):
        return [line for index, line in CHIP_SELECTS if self.line_of(pins, index) == 1]

    # ---- Frames -----------------------------------------------------------

    # A write of the data register at sample s: before holds the lines just
    # before it, after those it set.
    def data_written(self, s, before, after):
        if self.joined_mid_frame:
            # The capture began inside a frame: its start is not seen.
            self.joined_mid_frame = bool(self.selected_lines(after))
            return
        frame = self.frame
        if frame is not None and frame.pending is not None:
            # This write ends the cycle: the PC sampled the reply before it.
            frame.reply[frame.pending] = self.nibble_received(before)
            frame.pending = None
        selected = self.selected_lines(after)
        if len(selected) > 1 and len(self.selected_lines(before)) <= 1:
            self.warn(s, s, 'Several chip selects at once: CS%s' % ', CS'.join(map(str, selected)))
        if frame is not None and (not selected or selected[0] != frame.line):
            self.end_frame(s)
            frame = None
        if frame is None and selected:
            frame = self.frame = Frame(s, selected[0])
        if frame is None:
            return
        if before[CLOCK] == 1 and after[CLOCK] == 0:
            self.falling_edge(frame, s, after)

    def falling_edge(self, frame, s, pins):
        frame.edges += 1
        if frame.edges > CHECK_EDGE:
            if frame.edges == CHECK_EDGE + 1:
                self.warn(s, s, 'Clock edge after the check nibble (%s)' % frame.name())
            return
        frame.edge_at.append(s)
        frame.sent[frame.edges] = self.nibble_sent(pins)
        if frame.edges >= FIRST_VALUE_EDGE:
            frame.pending = frame.edges

    def end_frame(self, s):
        frame, self.frame = self.frame, None
        frame.es = s
        self.annotate_fields(frame)
        if not frame.complete():
            self.warn(frame.ss, s, 'Frame cut short after %d of %d clock edges (CS%d)' %
                      (frame.edges, CHECK_EDGE, frame.line))
            return
        self.annotate_frame(frame)
        self.frame_done(frame)

    def annotate_fields(self, frame):
        bounds = frame.edge_at + [frame.es]
        for i, edge in enumerate(range(DEVICE_EDGE, frame.edges + 1)):
            if edge > CHECK_EDGE:
                break
            ss, es = bounds[i], bounds[i + 1]
            sent = frame.sent.get(edge)
            if edge == DEVICE_EDGE:
                self.put_text(ss, es, A_DEVICE, ['Device %s' % number(sent), 'D%s' % number(sent)])
            elif edge == ENDPOINT_EDGE:
                self.put_text(ss, es, A_ENDPOINT, ['Endpoint %s' % number(sent), 'EP%s' % number(sent)])
            elif edge < CHECK_EDGE:
                index = CHECK_EDGE - 1 - edge
                received = frame.reply.get(edge)
                self.put_text(ss, es, A_SENT, ['t%d = %s' % (index, number(sent)), number(sent)])
                self.put_text(ss, es, A_RECEIVED, ['r%d = %s' % (index, number(received)),
                                                   number(received)])
            else:
                self.annotate_check(frame, ss, es)

    def annotate_check(self, frame, ss, es):
        sent, answered = frame.check_sent(), frame.check_answered()
        good = frame.good()
        if good is None:
            self.put_text(ss, es, A_CHECK_GOOD, ['Check %s' % number(sent if sent is not None else answered)])
        elif good:
            self.put_text(ss, es, A_CHECK_GOOD, ['Check %d good' % sent, 'OK'])
        else:
            self.put_text(ss, es, A_CHECK_BAD, ['Check %d sent, %d answered: bad' % (sent, answered), 'BAD'])
            self.warn(ss, es, 'Check mismatch: %s sent check %d, the device answered %d' %
                      (frame.name(), sent, answered))
        expected = frame.check_expected()
        if expected is not None and sent != expected:
            self.warn(ss, es, 'The check sent (%d) is not the one the lines give (%d): a line misread?' %
                      (sent, expected))

    def annotate_frame(self, frame):
        good = frame.good()
        verdict = ('check %s' % number(frame.check_sent()) if good is None else
                   'check %d good' % frame.check_sent() if good else
                   'check %d sent, %d answered: bad' % (frame.check_sent(), frame.check_answered()))
        self.put_text(frame.ss, frame.es, A_FRAME,
                      ['%s: sent %s, received %s, %s' % (frame.name(), hex16(frame.value_sent()),
                                                         hex16(frame.value_received()), verdict),
                       '%s %s' % (hex16(frame.value_sent()), hex16(frame.value_received()))])

    # ---- Transactions -----------------------------------------------------

    # What a frame cannot tell with one side of the bus not wired: whether
    # its check passed, so whether the PC took the value or tries again.
    def unseen_side(self):
        if not all(self.wired[i] for i in OUT):
            return 'out lines not wired: the check sent is not seen'
        if not all(self.wired[i] for i in STATUS):
            return 'status lines not wired: the device\'s check is not seen'
        return None

    def frame_unjudged(self, frame, why):
        if not self.told_unjudged:
            self.told_unjudged = True
            self.warn(frame.ss, frame.es, 'Checks cannot be judged (%s): each frame is shown on its own, '
                      'with no verdict' % why)
        self.transaction = None
        text = '%s: sent %s, received %s, outcome unknown (%s)' % (
            frame.name(), hex16(frame.value_sent()), hex16(frame.value_received()), why)
        self.put_text(frame.ss, frame.es, A_ATTEMPT, ['Attempt ? (check not seen)', '?'])
        self.put_text(frame.ss, frame.es, A_TRANSACTION,
                      [text, '%s %s ?' % (hex16(frame.value_sent()), hex16(frame.value_received()))])
        if frame.lines_idle():
            self.warn_device(frame.ss, frame.es, 'CS%d device %s did not answer: the reply lines stayed '
                             'idle' % (frame.line, number(frame.device)))

    def frame_done(self, frame):
        if frame.good() is None:
            self.frame_unjudged(frame, self.unseen_side() or 'the check was not seen')
            return
        t = self.transaction
        if t is not None and not t.done and t.key() != Transaction(frame).key():
            self.warn_device(t.ss, t.es, 'Transaction abandoned after %d attempts (%s)' % (t.attempts, t.name()))
            t = None
        if t is None or t.done:
            t = self.transaction = Transaction(frame)
        t.attempts += 1
        t.es = frame.es
        t.all_idle = t.all_idle and frame.lines_idle()
        self.put_text(frame.ss, frame.es, A_ATTEMPT, ['Attempt %d of %d' % (t.attempts, ATTEMPTS),
                                                      '%d' % t.attempts])
        good = frame.good()
        if good:
            t.result = frame.value_received()
            self.transaction_done(t)
        elif t.attempts == ATTEMPTS:
            self.transaction_done(t)

    def transaction_done(self, t):
        t.done = True
        attempts = '%d attempt%s' % (t.attempts, '' if t.attempts == 1 else 's')
        if t.result is not None or t.attempts < ATTEMPTS:
            text = '%s: sent %s, received %s (%s)' % (t.name(), hex16(t.sent), hex16(t.result), attempts)
        else:
            text = '%s: sent %s, failed after %s' % (t.name(), hex16(t.sent), attempts)
        self.put_text(t.ss, t.es, A_TRANSACTION, [text, '%s %s' % (hex16(t.sent), hex16(t.result))])
        if t.all_idle:
            self.warn_device(t.ss, t.es, 'CS%d device %s never answers: the reply lines stayed idle (%s)' %
                      (t.line, number(t.device), attempts))
        self.follow_handshake(t)
        self.follow_probe(t)

    # ---- Configuration handshake -------------------------------------------

    def step(self, ss, es, text):
        self.put_text(ss, es, A_STEP, [text])

    def follow_handshake(self, t):
        h = self.handshake
        if t.endpoint == COMMAND_ENDPOINT and t.sent == READY_WORD:
            if h is not None:
                self.handshake_unfinished(h)
            self.handshake = Handshake(t)
            self.step(t.ss, t.es, 'Open')
            return
        if h is None:
            return
        if t.line == h.line and t.device == h.device:
            if t.endpoint == STATUS_ENDPOINT and t.sent == READY_WORD and h.phase != 'command':
                self.poll(h, t)
                return
            if t.endpoint == COMMAND_ENDPOINT and h.phase == 'command':
                h.command = t.sent
                h.phase = 'reply'
                h.polls = 0
                self.step(t.ss, t.es, 'Command: register %d = 0x%02X' % (t.sent >> 8, t.sent & 0xFF))
                return
        self.handshake_unfinished(h)

    def poll(self, h, t):
        if h.polls == 0:
            h.poll_ss = t.ss
        h.polls += 1
        h.es = t.es
        polls = '%d poll%s' % (h.polls, '' if h.polls == 1 else 's')
        # A failed reading counts as -1, whose high byte is 0xFF, as the PC
        # takes it.
        result = t.result if t.result is not None else -1
        if h.phase == 'ready' and result == READY_WORD:
            self.step(h.poll_ss, t.es, 'Ready after %s' % polls)
            h.phase = 'command'
            h.polls = 0
        elif h.phase == 'reply' and (result & 0xFF00) == (h.command & 0xFF00):
            self.step(h.poll_ss, t.es, 'Reply 0x%02X after %s' % (result & 0xFF, polls))
            self.put_text(h.ss, t.es, A_CONFIG,
                          ['Configuration %s: register %d = 0x%02X, reply 0x%02X' %
                           (h.name(), h.command >> 8, h.command & 0xFF, result & 0xFF)])
            self.handshake = None

    def handshake_unfinished(self, h):
        self.handshake = None
        if h.phase == 'ready':
            what = 'never ready (%d polls)' % h.polls
        elif h.phase == 'command':
            what = 'ready, but no command came'
        else:
            what = 'register %d = 0x%02X never acknowledged (%d readings)' % (
                h.command >> 8, h.command & 0xFF, h.polls)
        self.put_text(h.ss, h.es, A_CONFIG, ['Configuration %s: %s' % (h.name(), what)])
        self.warn_device(h.ss, h.es, 'Configuration handshake with %s: %s' % (h.name(), what))

    # ---- Presence probe ---------------------------------------------------

    # Three echo transactions: two patterns and a 0; the device is there
    # when each answer repeats the value sent before.
    def follow_probe(self, t):
        if t.endpoint != ECHO_ENDPOINT:
            self.echoes = []
            return
        if self.echoes and (self.echoes[-1].line, self.echoes[-1].device) != (t.line, t.device):
            self.echoes = []
        self.echoes.append(t)
        if len(self.echoes) < 3:
            return
        first, second, third = self.echoes[-3:]
        if third.sent != 0 or not first.sent or not second.sent or first.sent == second.sent:
            return
        present = second.result == first.sent and third.result == second.sent
        self.put_text(first.ss, third.es, A_PROBE,
                      ['Presence probe CS%d device %s: %s' % (t.line, number(t.device),
                                                              'present' if present else 'absent')])
        self.echoes = []

    # ---- Main loop --------------------------------------------------------

    def decode(self):
        self.wired = [self.has_channel(i) for i in range(len(self.optional_channels))]
        if not self.wired[CLOCK]:
            raise ChannelError('The clock channel is needed.')
        if not any(self.wired[index] for index, _ in CHIP_SELECTS):
            raise ChannelError('At least one chip-select channel is needed.')
        data_lines = [i for i in (CS1, CS2, CS3, CLOCK) + OUT if self.wired[i]]
        conditions = [{i: 'e'} for i in range(len(self.wired)) if self.wired[i]]
        before = self.wait()
        self.joined_mid_frame = bool(self.selected_lines(before))
        try:
            while True:
                pins = self.wait(conditions)
                if any(pins[i] != before[i] for i in data_lines):
                    self.data_written(self.samplenum, before, pins)
                before = pins
        except EOFError:
            # Newer libsigrokdecode ends the input this way: what is still
            # open was cut short by the end of the capture.
            if self.frame is not None:
                self.end_frame(self.samplenum)
            if self.handshake is not None:
                self.handshake_unfinished(self.handshake)
