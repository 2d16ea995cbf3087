<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CommandCatalogue</name>
    <message>
        <source>请先选择通道</source>
        <translation>Choose a channel first</translation>
    </message>
    <message>
        <source>请先选择参数</source>
        <translation>Choose a setting first</translation>
    </message>
    <message>
        <source>请先选择</source>
        <translation>Make a choice first</translation>
    </message>
    <message>
        <source>请先输入参数</source>
        <translation>Enter a setting first</translation>
    </message>
    <message>
        <source>请先输入</source>
        <translation>Enter a value first</translation>
    </message>
    <message>
        <source>请输入 0 到 255 之间的设备地址</source>
        <translation>Enter a device address from 0 to 255</translation>
    </message>
</context>
<context>
    <name>LineTimingDialog</name>
    <message>
        <source>线路时间</source>
        <translation>Line timing</translation>
    </message>
    <message>
        <source>每字符位数</source>
        <translation>Bits per character</translation>
    </message>
    <message>
        <source>字符时间</source>
        <translation>Character time</translation>
    </message>
    <message>
        <source>t1.5</source>
        <translation>t1.5</translation>
    </message>
    <message>
        <source>t3.5</source>
        <translation>t3.5</translation>
    </message>
    <message>
        <source>帧结束静默</source>
        <translation>Frame-end silence</translation>
    </message>
    <message>
        <source>各端口的线路时间</source>
        <translation>Line timing of each port</translation>
    </message>
    <message>
        <source>单独请求</source>
        <translation>Alone</translation>
    </message>
    <message>
        <source>五个同时请求</source>
        <translation>All five at once</translation>
    </message>
    <message>
        <source>各主站所需的响应超时</source>
        <translation>Response time-out each master needs</translation>
    </message>
    <message>
        <source> 字节</source>
        <translation> bytes</translation>
    </message>
    <message>
        <source>不填则不比较</source>
        <translation>leave empty not to compare</translation>
    </message>
    <message>
        <source>请求帧:</source>
        <translation>Request:</translation>
    </message>
    <message>
        <source>应答帧:</source>
        <translation>Reply:</translation>
    </message>
    <message>
        <source>主站响应超时 (ms):</source>
        <translation>Masters&apos; response time-out (ms):</translation>
    </message>
    <message>
        <source>发现</source>
        <translation>Findings</translation>
    </message>
    <message>
        <source>各端口 (Modbus over Serial Line V1.02 §2.5.1.1: 帧内静默不超过 t1.5, 帧间静默至少 t3.5; 高于 19200 bit/s 时取固定值 0.75 ms 和 1.75 ms):</source>
        <translation>Each port (Modbus over Serial Line V1.02 §2.5.1.1: a silence within a frame of at most t1.5, between frames of at least t3.5; above 19200 bit/s the fixed values 0.75 ms and 1.75 ms):</translation>
    </message>
    <message>
        <source>各主站所需的最短响应超时:</source>
        <translation>The least response time-out each master needs:</translation>
    </message>
    <message>
        <source>配置中缺少所需的设置</source>
        <translation>the configuration lacks a setting this needs</translation>
    </message>
    <message>
        <source>高于 19200 bit/s: Modbus 推荐的固定值</source>
        <translation>above 19200 bit/s: the fixed value Modbus recommends</translation>
    </message>
    <message>
        <source>%1 字节</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>请求 %1 字节, 应答 %2 字节; 超时从主站线路上请求的末尾算到应答的末尾。</source>
        <translation>A request of %1 bytes, a reply of %2 bytes; a time-out runs from the end of the request on the master&apos;s line to the end of the reply there.</translation>
    </message>
    <message>
        <source>配置中没有模式: 无法计算。</source>
        <translation>The configuration has no work mode: nothing can be computed.</translation>
    </message>
    <message>
        <source>收完再发: 交换机收完整帧 (以端口的帧结束静默判定帧已结束) 后再发出, 请求和应答各多等一次帧结束静默, 并各在两条线路上完整传送一次。</source>
        <translation>收完再发 (store and forward): the switch receives each frame whole (its end found by the port&apos;s frame-end silence) before it sends it on; the request and the reply each wait one frame-end silence more and go whole over both lines.</translation>
    </message>
    <message>
        <source>边收边发: 交换机边收边发, 帧结束静默只用来判定帧已结束, 不推迟转发; 线路较慢的一侧决定帧何时发完。</source>
        <translation>边收边发 (cut-through): the switch sends each character on as it comes; the frame-end silence only ends the frame for the switch and holds nothing back; the slower line decides when a frame has gone out.</translation>
    </message>
    <message>
        <source>从机无数据溢出时间 %1 计入 (从机最长的应答时间)。</source>
        <translation>The slave no-data overflow time, %1, is counted (the longest the slave may take to answer).</translation>
    </message>
    <message>
        <source>从机无数据溢出时间未计入 (见下面的发现)。</source>
        <translation>The slave no-data overflow time is left out (see the findings below).</translation>
    </message>
    <message>
        <source>配置中没有从机无数据溢出时间: 未计入。</source>
        <translation>The configuration has no slave no-data overflow time: left out.</translation>
    </message>
    <message>
        <source>交换机一次只处理一个请求: 五个主站同时请求时, 最后被处理的主站要等其他四个完成。</source>
        <translation>The switch serves one request at a time: when all five masters ask at once, the one served last waits for the other four.</translation>
    </message>
    <message>
        <source>最坏情况: %1</source>
        <translation>Worst case: %1</translation>
    </message>
    <message>
        <source> (主站响应超时 %1)</source>
        <translation> (masters&apos; response time-out %1)</translation>
    </message>
    <message>
        <source>没有发现</source>
        <translation>No findings</translation>
    </message>
    <message>
        <source>发现 (%1):</source>
        <translation>Findings (%1):</translation>
    </message>
    <message>
        <source>配置中没有, 未检查: %1</source>
        <translation>Not in the configuration, not checked: %1</translation>
    </message>
</context>
<context>
    <name>LineWords</name>
    <message>
        <source>错误</source>
        <translation>error</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>warning</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>note</translation>
    </message>
    <message>
        <source>%1: 没有 Modbus 模式使用 %2 个数据位</source>
        <translation>%1: no Modbus mode carries %2 data bits</translation>
    </message>
    <message>
        <source>%1: 交换机不能设为此值, 不会写入</source>
        <translation>%1: the switch cannot be given this value; it is not written</translation>
    </message>
    <message>
        <source>%1 字节 = %2, 短于 t1.5 %3: 帧内有 Modbus 允许的停顿时, 帧会被切断</source>
        <translation>%1 bytes = %2, shorter than t1.5 %3: a frame with a pause Modbus permits is cut in two</translation>
    </message>
    <message>
        <source>%1: 7 个数据位只用于 Modbus ASCII, 不用于 RTU</source>
        <translation>%1: 7 data bits are Modbus ASCII&apos;s, not RTU&apos;s</translation>
    </message>
    <message>
        <source>%1: 时间不能为负 (寄存器有符号), 响应预算不计此项</source>
        <translation>%1: a time is not negative (the register is signed); the response budget leaves it out</translation>
    </message>
    <message>
        <source>最坏情况 (五个主站同时请求) %1, 超过主站响应超时 %2</source>
        <translation>worst case (all five masters asking at once) %1, over the masters&apos; response time-out %2</translation>
    </message>
    <message>
        <source>%1 字节 = %2, 短于 t3.5 %3 (Modbus 的帧间隔)</source>
        <translation>%1 bytes = %2, shorter than t3.5 %3 (the Modbus frame gap)</translation>
    </message>
    <message>
        <source>每字符 %1 位 (无校验, 1 个停止位): 不符合 RTU 的 11 位规则, 但很常见</source>
        <translation>%1 bits a character (no parity, 1 stop bit): outside the RTU rule of 11 bits, though widespread</translation>
    </message>
    <message>
        <source>%1: 不知道交换机如何处理 0, 响应预算不计此项</source>
        <translation>%1: what the switch makes of 0 is not known; the response budget leaves it out</translation>
    </message>
</context>
<context>
    <name>LocalFile</name>
    <message>
        <source>普通文件</source>
        <translation>a regular file</translation>
    </message>
    <message>
        <source>符号链接</source>
        <translation>a symbolic link</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>a folder</translation>
    </message>
    <message>
        <source>命名管道</source>
        <translation>a FIFO</translation>
    </message>
    <message>
        <source>字符设备</source>
        <translation>a character device</translation>
    </message>
    <message>
        <source>块设备</source>
        <translation>a block device</translation>
    </message>
    <message>
        <source>套接字</source>
        <translation>a socket</translation>
    </message>
    <message>
        <source>非普通文件</source>
        <translation>no regular file</translation>
    </message>
    <message>
        <source>没有这个文件</source>
        <translation>No such file or directory</translation>
    </message>
    <message>
        <source>没有访问权限</source>
        <translation>Permission denied</translation>
    </message>
    <message>
        <source>不允许的操作</source>
        <translation>Operation not permitted</translation>
    </message>
    <message>
        <source>路径中有一项不是文件夹</source>
        <translation>Not a directory</translation>
    </message>
    <message>
        <source>符号链接太多</source>
        <translation>Too many levels of symbolic links</translation>
    </message>
    <message>
        <source>文件名太长</source>
        <translation>File name too long</translation>
    </message>
    <message>
        <source>输入/输出错误</source>
        <translation>Input/output error</translation>
    </message>
    <message>
        <source>无法读取 %1: %2</source>
        <translation>cannot read %1: %2</translation>
    </message>
    <message>
        <source>%1 是%2, 不是普通文件</source>
        <translation>%1 is %2, not a regular file</translation>
    </message>
    <message>
        <source>%1 大于 %2 KiB</source>
        <translation>%1 is larger than %2 KiB</translation>
    </message>
    <message>
        <source>%1 在打开时被换掉了: 不是普通文件</source>
        <translation>%1 changed while it was opened: not a regular file</translation>
    </message>
    <message>
        <source>%1 是 Windows 的设备名, 不是文件</source>
        <translation>%1 is a Windows device name, not a file</translation>
    </message>
</context>
<context>
    <name>Modbus</name>
    <message>
        <source>非法功能</source>
        <translation>illegal function</translation>
    </message>
    <message>
        <source>非法数据地址</source>
        <translation>illegal data address</translation>
    </message>
    <message>
        <source>非法数据值</source>
        <translation>illegal data value</translation>
    </message>
    <message>
        <source>从站设备故障</source>
        <translation>slave device failure</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>acknowledge</translation>
    </message>
    <message>
        <source>从站设备忙</source>
        <translation>slave device busy</translation>
    </message>
    <message>
        <source>否定确认</source>
        <translation>negative acknowledge</translation>
    </message>
    <message>
        <source>存储奇偶性差错</source>
        <translation>memory parity error</translation>
    </message>
    <message>
        <source>网关路径不可用</source>
        <translation>gateway path unavailable</translation>
    </message>
    <message>
        <source>网关目标设备无响应</source>
        <translation>gateway target device failed to respond</translation>
    </message>
    <message>
        <source>未知异常</source>
        <translation>unknown exception</translation>
    </message>
</context>
<context>
    <name>MonitorBox</name>
    <message>
        <source>保存记录…</source>
        <translation>Save Log...</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
</context>
<context>
    <name>NumberText</name>
    <message>
        <source>请输入 %1 到 %2 之间的数值</source>
        <translation>Enter a number from %1 to %2</translation>
    </message>
</context>
<context>
    <name>OpenProgress</name>
    <message>
        <source>正在打开串口 %1 …</source>
        <translation>Opening serial port %1 …</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>打开串口</source>
        <translation>Open serial port</translation>
    </message>
</context>
<context>
    <name>OutcomeWords</name>
    <message>
        <source>交换机没有应答 (%1): 交换机是否已接好并处于设置模式?</source>
        <translation>The switch did not answer (%1): is it connected and in setup mode?</translation>
    </message>
    <message>
        <source>交换机拒绝了%1: 异常码 %2 (%3)</source>
        <translation>The switch refused %1: exception code %2 (%3)</translation>
    </message>
    <message>
        <source>设备已断开 (%1)</source>
        <translation>The device went away (%1)</translation>
    </message>
    <message>
        <source>已中断 (%1)</source>
        <translation>Interrupted (%1)</translation>
    </message>
    <message>
        <source>%1, 寄存器 %2</source>
        <translation>%1, register %2</translation>
    </message>
    <message>
        <source>无</source>
        <translation>nothing</translation>
    </message>
    <message>
        <source>写入前的读取</source>
        <translation>the read before the write</translation>
    </message>
    <message>
        <source>未写入任何数据。</source>
        <translation>Nothing was written.</translation>
    </message>
    <message>
        <source>%1: %2 不能写入交换机。未写入任何数据。</source>
        <translation>%1: %2 cannot be written to the switch. Nothing was written.</translation>
    </message>
    <message>
        <source>交换机已保存表中的配置: 无需写入</source>
        <translation>The switch already holds the table: nothing to write</translation>
    </message>
    <message>
        <source>交换机已保存配置文件中的配置: 无需写入</source>
        <translation>The switch holds its profile already: nothing to write</translation>
    </message>
    <message>
        <source>写入%1</source>
        <translation>the write of %1</translation>
    </message>
    <message>
        <source>已写入: %1
已发送但未确认: %2
未写入: %3
再次点击“写入”可完成余下的写入。</source>
        <translation>Written: %1
Sent but not confirmed: %2
Not written: %3
Click “Write” again to complete the rest.</translation>
    </message>
    <message>
        <source>已全部写入, 但核对读取失败: %1</source>
        <translation>Everything was written, but the read that verifies it failed: %1</translation>
    </message>
    <message>
        <source>核对读取</source>
        <translation>the read that verifies</translation>
    </message>
    <message>
        <source>%1: 写入 %2, 交换机为 %3</source>
        <translation>%1: wrote %2, the switch holds %3</translation>
    </message>
    <message>
        <source>核对失败:</source>
        <translation>Verification failed:</translation>
    </message>
    <message>
        <source>已写入并核对: %1</source>
        <translation>Written and verified: %1</translation>
    </message>
    <message>
        <source>无法读取配置文件: %1
%2</source>
        <translation>Cannot read the profile %1
%2</translation>
    </message>
    <message>
        <source>无法读取清单 %1: %2</source>
        <translation>Cannot read the inventory %1: %2</translation>
    </message>
    <message>
        <source>交换机 %1, 配置 %2</source>
        <translation>switch %1, profile %2</translation>
    </message>
</context>
<context>
    <name>PComm</name>
    <message>
        <source>成功</source>
        <translation>success</translation>
    </message>
    <message>
        <source>没有这个串口</source>
        <translation>no such serial port</translation>
    </message>
    <message>
        <source>串口未打开</source>
        <translation>serial port not open</translation>
    </message>
    <message>
        <source>串口已被占用</source>
        <translation>serial port in use</translation>
    </message>
    <message>
        <source>没有访问权限 (Linux 上请把用户加入 dialout 组后重新登录)</source>
        <translation>no access rights (on Linux, add the user to the dialout group and log in again)</translation>
    </message>
    <message>
        <source>串口不支持这些参数</source>
        <translation>the port does not take these settings</translation>
    </message>
    <message>
        <source>设备已断开</source>
        <translation>device disconnected</translation>
    </message>
    <message>
        <source>串口错误</source>
        <translation>serial port error</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>cancelled</translation>
    </message>
</context>
<context>
    <name>Product</name>
    <message>
        <source>KT540 调试软件</source>
        <translation>KT540 Configuration Tool</translation>
    </message>
</context>
<context>
    <name>Profiles</name>
    <message>
        <source>%1: 重复给出 (第 %2 行再次给出)</source>
        <translation>%1: given twice (again on line %2)</translation>
    </message>
    <message>
        <source>不是 JSON: 第 %1 行第 %2 列: 数字 %3 太大</source>
        <translation>not JSON: line %1, column %2: the number %3 is too large</translation>
    </message>
    <message>
        <source>文档之后还有内容</source>
        <translation>bytes after the document</translation>
    </message>
    <message>
        <source>语法错误</source>
        <translation>a syntax error</translation>
    </message>
    <message>
        <source>不是 JSON: 第 %1 行第 %2 列: %4</source>
        <translation>not JSON: line %1, column %2: %3</translation>
    </message>
    <message>
        <source>文件是 UTF-16 编码 (或不是文本): 请存为 UTF-8</source>
        <translation>the file is UTF-16 (or no text): save it as UTF-8</translation>
    </message>
    <message>
        <source>不是 JSON: 第 %1 行第 %2 列: 空字节 (文件不是文本)</source>
        <translation>not JSON: line %1, column %2: a NUL byte (the file is no text)</translation>
    </message>
    <message>
        <source>不是 JSON</source>
        <translation>not JSON</translation>
    </message>
    <message>
        <source>空值</source>
        <translation>null</translation>
    </message>
    <message>
        <source>布尔值</source>
        <translation>boolean</translation>
    </message>
    <message>
        <source>文本</source>
        <translation>string</translation>
    </message>
    <message>
        <source>数组</source>
        <translation>array</translation>
    </message>
    <message>
        <source>对象</source>
        <translation>object</translation>
    </message>
    <message>
        <source>数字</source>
        <translation>number</translation>
    </message>
    <message>
        <source>其他值</source>
        <translation>binary</translation>
    </message>
    <message>
        <source>%1: “%3” 不是这一项可取的值 (%4)</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>小数</source>
        <translation>a fraction</translation>
    </message>
    <message>
        <source>%1: 应为文本 (或交换机保存的数字), 而不是%2</source>
        <translation>%1: must be a text (or the number a switch holds), not %2</translation>
    </message>
    <message>
        <source>%1: 应为整数, 而不是%2</source>
        <translation>%1: must be a whole number, not %2</translation>
    </message>
    <message>
        <source>%1: %2 超出范围</source>
        <translation>%1: %2 is out of range</translation>
    </message>
    <message>
        <source>%1: %3 超出范围 (%4..%5)</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1: 应为对象, 而不是%2</source>
        <translation>%1: must be an object, not %2</translation>
    </message>
    <message>
        <source>%1: 未知的键</source>
        <translation>%1: unknown key</translation>
    </message>
    <message>
        <source>%1: 未知的端口 (%2)</source>
        <translation>%1: unknown port (%2)</translation>
    </message>
    <message>
        <source>%1: 缺少 (应为 &quot;%2&quot;)</source>
        <translation>%1: missing (&quot;%2&quot;)</translation>
    </message>
    <message>
        <source>%1: 是 %2, 而不是 &quot;%3&quot;</source>
        <translation>%1: is %2, not &quot;%3&quot;</translation>
    </message>
    <message>
        <source>大于 %1 KiB: 不是配置文件</source>
        <translation>larger than %1 KiB: no profile</translation>
    </message>
    <message>
        <source>不是 JSON: %1</source>
        <translation>not JSON: %1</translation>
    </message>
</context>
<context>
    <name>ReplyDecoder</name>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>异常响应: 功能码 %1, 无异常码</source>
        <translation>Exception reply: function code %1, no exception code</translation>
    </message>
    <message>
        <source>异常响应: 功能码 %1, 异常码 %2 (%3)</source>
        <translation>Exception reply: function code %1, exception code %2 (%3)</translation>
    </message>
</context>
<context>
    <name>SerialLibrary</name>
    <message>
        <source>串口处于独占模式</source>
        <translation>the port is in exclusive mode</translation>
    </message>
    <message>
        <source>设备已挂断</source>
        <translation>device hung up</translation>
    </message>
    <message>
        <source>锁文件属于进程 %1</source>
        <translation>the lock file belongs to process %1</translation>
    </message>
    <message>
        <source>已在本程序中打开</source>
        <translation>already open in this program</translation>
    </message>
    <message>
        <source>不是串口设备</source>
        <translation>not a serial device</translation>
    </message>
    <message>
        <source>另一个程序正在使用</source>
        <translation>in use by another program</translation>
    </message>
    <message>
        <source>找不到设备服务器</source>
        <translation>the device server was not found</translation>
    </message>
    <message>
        <source>设备服务器拒绝连接</source>
        <translation>the device server refused the connection</translation>
    </message>
    <message>
        <source>设备服务器没有应答</source>
        <translation>the device server did not answer</translation>
    </message>
    <message>
        <source>无法连接设备服务器</source>
        <translation>the device server could not be reached</translation>
    </message>
    <message>
        <source>设备服务器的串口已被占用</source>
        <translation>the device server&apos;s port is busy</translation>
    </message>
    <message>
        <source>设备服务器无法打开它的串口</source>
        <translation>the device server could not open its serial port</translation>
    </message>
    <message>
        <source>设备服务器断开了连接</source>
        <translation>the device server closed the connection</translation>
    </message>
    <message>
        <source>设备服务器不支持 RFC 2217 串口控制 (原始 TCP 端口请用 tcp://)</source>
        <translation>the device server offers no RFC 2217 port control (for a raw TCP port use tcp://)</translation>
    </message>
    <message>
        <source>设备服务器不传送 8 位数据</source>
        <translation>the device server does not pass 8-bit data</translation>
    </message>
    <message>
        <source>设备服务器没有确认串口设置</source>
        <translation>the device server did not confirm the line settings</translation>
    </message>
    <message>
        <source>网络错误</source>
        <translation>network error</translation>
    </message>
    <message>
        <source>设备服务器的串口只能不用流控</source>
        <translation>the device server&apos;s port takes no flow control</translation>
    </message>
    <message>
        <source>设备服务器没有采用这个波特率</source>
        <translation>the device server did not take this baud rate</translation>
    </message>
    <message>
        <source>设备服务器没有采用这个数据位</source>
        <translation>the device server did not take this data size</translation>
    </message>
    <message>
        <source>设备服务器没有采用这个校验方式</source>
        <translation>the device server did not take this parity</translation>
    </message>
    <message>
        <source>设备服务器没有采用这个停止位</source>
        <translation>the device server did not take these stop bits</translation>
    </message>
    <message>
        <source>设备服务器没有采用这个流控方式</source>
        <translation>the device server did not take this flow control</translation>
    </message>
    <message>
        <source>已停止等待设备服务器</source>
        <translation>stopped waiting for the device server</translation>
    </message>
</context>
<context>
    <name>Site</name>
    <message>
        <source>第 %1 行: %2 不是 UTF-8 文本</source>
        <translation>line %1: %2 is no UTF-8 text</translation>
    </message>
    <message>
        <source>第 %1 行: %2 不是交换机名称 (至多 64 字节的字母、数字、“.”、“_”和“-”, 不以“.”或“-”开头)</source>
        <translation>line %1: %2 is no switch name (up to 64 bytes of letters, digits, &apos;.&apos;, &apos;_&apos; and &apos;-&apos;, not beginning with &apos;.&apos; or &apos;-&apos;)</translation>
    </message>
    <message>
        <source>第 %1 行: “%2”没有端口 (名称 端口 [address=N])</source>
        <translation>line %1: &apos;%2&apos; has no port (NAME PORT [address=N])</translation>
    </message>
    <message>
        <source>第 %1 行: %3 不是端口 (端口是编号如 16、设备文件, 或 rfc2217://主机:端口、tcp://主机:端口)</source>
        <translation>line %1: %2</translation>
    </message>
    <message>
        <source>第 %1 行: %2 不是交换机的选项 (address=N)</source>
        <translation>line %1: %2 is no option of a switch (address=N)</translation>
    </message>
    <message>
        <source>第 %1 行: 地址给出了两次</source>
        <translation>line %1: address is given twice</translation>
    </message>
    <message>
        <source>第 %1 行: address=%2: 地址是 0 到 247 的整数</source>
        <translation>line %1: address=%2: the address is a whole number from 0 to 247</translation>
    </message>
    <message>
        <source>第 %1 行: “%2”重复命名</source>
        <translation>line %1: &apos;%2&apos; is named twice</translation>
    </message>
    <message>
        <source>第 %1 行: 有 NUL 字节 (这不是文本文件)</source>
        <translation>line %1: a NUL byte (this is no text file)</translation>
    </message>
</context>
<context>
    <name>SiteTableModel</name>
    <message>
        <source>未读取</source>
        <translation>not read</translation>
    </message>
    <message>
        <source>正在读取</source>
        <translation>reading</translation>
    </message>
    <message>
        <source>正常</source>
        <translation>ok</translation>
    </message>
    <message>
        <source>不同 (%1 项)</source>
        <translation>differs (%1)</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>忙</source>
        <translation>busy</translation>
    </message>
    <message>
        <source>无法连接</source>
        <translation>unreachable</translation>
    </message>
    <message>
        <source> (地址 %1)</source>
        <translation> (address %1)</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>上次读取</source>
        <translation>Last read</translation>
    </message>
    <message>
        <source>正在写入</source>
        <translation>Writing</translation>
    </message>
    <message>
        <source>已写入</source>
        <translation>Written</translation>
    </message>
    <message>
        <source>无需写入</source>
        <translation>Unchanged</translation>
    </message>
    <message>
        <source>写入中断</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>核对失败</source>
        <translation>Mismatch</translation>
    </message>
    <message>
        <source>未写入</source>
        <translation>Not written</translation>
    </message>
    <message>
        <source>已写入, 未核对</source>
        <translation>Written, not verified</translation>
    </message>
    <message numerus="yes">
        <source>%n 个错误</source>
        <translation>
            <numerusform>%n error</numerusform>
            <numerusform>%n errors</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个警告</source>
        <translation>
            <numerusform>%n warning</numerusform>
            <numerusform>%n warnings</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个提示</source>
        <translation>
            <numerusform>%n note</numerusform>
            <numerusform>%n notes</numerusform>
        </translation>
    </message>
    <message>
        <source>线路检查: %1</source>
        <translation>Line check: %1</translation>
    </message>
</context>
<context>
    <name>SongFace</name>
    <message>
        <source>SimSun,Noto Serif CJK SC,Source Han Serif SC,AR PL UMing CN</source>
        <extracomment>The faces that show the Song face 宋体, closest first, separated by commas: name Song/Ming faces of the language&apos;s script (font family names, not translated words).</extracomment>
        <translation>SimSun,Noto Serif CJK SC,Source Han Serif SC,AR PL UMing CN</translation>
    </message>
</context>
<context>
    <name>SplashPicture</name>
    <message>
        <source>从机口</source>
        <translation>Slave port</translation>
    </message>
    <message>
        <source>主口1</source>
        <translation>Master 1</translation>
    </message>
    <message>
        <source>主口2</source>
        <translation>Master 2</translation>
    </message>
    <message>
        <source>主口3</source>
        <translation>Master 3</translation>
    </message>
    <message>
        <source>主口4</source>
        <translation>Master 4</translation>
    </message>
    <message>
        <source>主口5</source>
        <translation>Master 5</translation>
    </message>
    <message>
        <source>1 × 从机口 SLAVE</source>
        <translation>1 × SLAVE port</translation>
    </message>
    <message>
        <source>5 × 主口 MASTER</source>
        <translation>5 × MASTER ports</translation>
    </message>
    <message>
        <source>调试软件  V1.0</source>
        <translation>Configuration Tool  V1.0</translation>
    </message>
    <message>
        <source>KT540 多主机数据缓存交换器</source>
        <translation>KT540 Data Buffer Switch</translation>
    </message>
    <message>
        <source>KT540  多主机数据缓存交换器</source>
        <translation>KT540  Multi-Master Data Buffer Switch</translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>保存记录</source>
        <translation>Save Log</translation>
    </message>
    <message>
        <source>记录文件 (*.log);;所有文件 (*)</source>
        <translation>Log files (*.log);;All files (*)</translation>
    </message>
    <message>
        <source>保存记录失败: %1
%2</source>
        <translation>Could not save the log: %1
%2</translation>
    </message>
    <message>
        <source>无法创建文件</source>
        <translation>cannot create the file</translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <translation>not enough disk space</translation>
    </message>
    <message>
        <source>写入失败</source>
        <translation>write failed</translation>
    </message>
    <message>
        <source>串口 %1 无访问权限(请把用户加入 dialout 组后重新登录)</source>
        <translation>No access to serial port %1 (add the user to the dialout group, then log in again)</translation>
    </message>
    <message>
        <source>串口 %1 被其他程序占用(进程 %2)</source>
        <translation>Serial port %1 is in use by another program (process %2)</translation>
    </message>
    <message>
        <source>串口 %1 被其他程序占用</source>
        <translation>Serial port %1 is in use by another program</translation>
    </message>
    <message>
        <source>KT540调试软件</source>
        <translation>KT540 Control Tool</translation>
    </message>
    <message>
        <source>通迅口</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Shut</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>请先关闭串口</source>
        <translation>Close the serial port first</translation>
    </message>
    <message>
        <source>自动查找</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Addr.</translation>
    </message>
    <message>
        <source>需要配置的设备的站地址,0为广播地址</source>
        <translation>Station address of the device to configure; 0 is the broadcast address</translation>
    </message>
    <message>
        <source>设备上电2秒内发送可进入设置模式，设置完成后重启模块即可正常工作</source>
        <translation>Click within 2 s of powering the switch up to enter setup mode. When the settings are done, restart the switch to resume normal operation.</translation>
    </message>
    <message>
        <source>进入设置</source>
        <translation>Setup</translation>
    </message>
    <message>
        <source>选择通道后再进行操作</source>
        <translation>Channel...</translation>
    </message>
    <message>
        <source>从机口</source>
        <translation>Slave port</translation>
    </message>
    <message>
        <source>主口1</source>
        <translation>Master 1</translation>
    </message>
    <message>
        <source>主口2</source>
        <translation>Master 2</translation>
    </message>
    <message>
        <source>主口3</source>
        <translation>Master 3</translation>
    </message>
    <message>
        <source>主口4</source>
        <translation>Master 4</translation>
    </message>
    <message>
        <source>主口5</source>
        <translation>Master 5</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>USB转换器最高可到2M</source>
        <translation>USB serial adapters go up to 2,000,000 baud</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Get</translation>
    </message>
    <message>
        <source>选择参数后点击可一次性设置所有口的参数</source>
        <translation>Choose the value, then click to set it on all six ports at once</translation>
    </message>
    <message>
        <source>有数据溢出时间</source>
        <translation>Overflow time</translation>
    </message>
    <message>
        <source>接收有数据溢出时间(字节长度) MODBUS协议一般设置3或4</source>
        <translation>Data overflow time on receive (in byte lengths); usually 3 or 4 for Modbus</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>PC端不支持1.5，可使用2.0停止位测试</source>
        <translation>PCs do not support 1.5; test with 2.0 stop bits instead</translation>
    </message>
    <message>
        <source>字节长度</source>
        <translation>Byte length</translation>
    </message>
    <message>
        <source>可选5~8位</source>
        <translation>5 to 8 bits</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>可选三种</source>
        <translation>Choose from the list</translation>
    </message>
    <message>
        <source>模式</source>
        <translation>Work mode</translation>
    </message>
    <message>
        <source>边收边发</source>
        <translation>Direct</translation>
    </message>
    <message>
        <source>收完再发</source>
        <translation>Buffer</translation>
    </message>
    <message>
        <source>从机无数据溢出时间（10MS）</source>
        <translation>Slave reply timeout (10 ms)</translation>
    </message>
    <message>
        <source>从机返回数据需要的时间的最大值，一个值为10MS</source>
        <translation>Longest time the slave takes to answer, in steps of 10 ms</translation>
    </message>
    <message>
        <source>实时温度</source>
        <translation>Real-time temperature</translation>
    </message>
    <message>
        <source>自动发送功能</source>
        <translation>Auto-send</translation>
    </message>
    <message>
        <source>自动发送时间间隔（0.1S）</source>
        <translation>Auto-send interval (0.1 s)</translation>
    </message>
    <message>
        <source>自动发送协议</source>
        <translation>Auto-send protocol</translation>
    </message>
    <message>
        <source>不支持43000</source>
        <translation>43000 is not supported</translation>
    </message>
    <message>
        <source>请选择</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>协议1</source>
        <translation>Prot. 1</translation>
    </message>
    <message>
        <source>协议2</source>
        <translation>Prot. 2</translation>
    </message>
    <message>
        <source>硬件随机编号</source>
        <translation>Hardware random ID</translation>
    </message>
    <message>
        <source>模块温度</source>
        <translation>Module temperature</translation>
    </message>
    <message>
        <source>未发现串口!</source>
        <translation>No serial port found!</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>打开串口失败: %1 (%2), %3</source>
        <translation>Could not open the serial port: %1 (%2), %3</translation>
    </message>
    <message>
        <source>设备已断开: COM%1 (%2), 串口已关闭</source>
        <translation>Device disconnected: COM%1 (%2), serial port closed</translation>
    </message>
    <message>
        <source>串口未打开!</source>
        <translation>The serial port is not open!</translation>
    </message>
    <message>
        <source>发送: </source>
        <translation>Sent: </translation>
    </message>
    <message>
        <source>设置使用方法：</source>
        <translation>How to set up the switch:</translation>
    </message>
    <message>
        <source>先选择串口号，打开串口</source>
        <translation>Choose the serial port and open it.</translation>
    </message>
    <message>
        <source>在设备上电两秒内点“进入设置”</source>
        <translation>Within 2 s of powering the switch up, click &quot;Setup&quot;.</translation>
    </message>
    <message>
        <source>在收到返回数据后，POWER灯会快闪</source>
        <translation>When the switch answers, its POWER LED flashes fast.</translation>
    </message>
    <message>
        <source>然后就可以进行参数设置了</source>
        <translation>Then read and set the settings.</translation>
    </message>
    <message>
        <source>KT540 调试软件 %1</source>
        <translation>KT540 Configuration Tool %1</translation>
    </message>
    <message>
        <source>接收: </source>
        <translation>Received: </translation>
    </message>
    <message>
        <source>开始检测: COM-%1, 波特率 = %2</source>
        <translation>Probing: COM-%1, baud rate = %2</translation>
    </message>
    <message>
        <source>完成检测: COM-%1, 波特率 = %2, %3</source>
        <translation>Probed: COM-%1, baud rate = %2, %3</translation>
    </message>
    <message>
        <source>通讯正常</source>
        <translation>answered</translation>
    </message>
    <message>
        <source>通讯超时</source>
        <translation>timed out</translation>
    </message>
    <message>
        <source>检测完成!</source>
        <translation>Scan finished!</translation>
    </message>
    <message>
        <source>整机配置…</source>
        <translation>Whole switch…</translation>
    </message>
    <message>
        <source>串口未打开: 请先在主窗口选择并打开串口</source>
        <translation>The port is not open: choose and open a port in the main window first</translation>
    </message>
    <message>
        <source>正在自动查找, 请等查找结束后再试</source>
        <translation>A scan is running: try again when it has ended</translation>
    </message>
    <message>
        <source>已取消打开串口: %1 (%2)</source>
        <translation>Opening the serial port cancelled: %1 (%2)</translation>
    </message>
    <message>
        <source>现场配置…</source>
        <translation>Site…</translation>
    </message>
</context>
<context>
    <name>frmSite</name>
    <message>
        <source>此交换机已不在清单中</source>
        <translation>This switch is no longer in the list</translation>
    </message>
    <message>
        <source>现场正在读取, 请等读取结束后再试</source>
        <translation>The site is being read; try again when the read has ended</translation>
    </message>
    <message>
        <source>无法打开 %1: %2</source>
        <translation>Cannot open %1: %2</translation>
    </message>
    <message>
        <source>现场配置</source>
        <translation>Site</translation>
    </message>
    <message>
        <source>请打开清单或添加交换机, 然后点击“全部读取”</source>
        <translation>Open an inventory or add switches, then click “Read all”</translation>
    </message>
    <message>
        <source>打开…</source>
        <translation>Open…</translation>
    </message>
    <message>
        <source>添加…</source>
        <translation>Add…</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>另存为…</source>
        <translation>Save as…</translation>
    </message>
    <message>
        <source>全部读取</source>
        <translation>Read all</translation>
    </message>
    <message>
        <source>比较…</source>
        <translation>Compare…</translation>
    </message>
    <message>
        <source>备份…</source>
        <translation>Back up…</translation>
    </message>
    <message>
        <source>交换机</source>
        <translation>Switches</translation>
    </message>
    <message>
        <source>清单 %1 中没有交换机 (每行一台: 名称 端口 [address=N])</source>
        <translation>The inventory %1 lists no switch (a line each: NAME PORT [address=N])</translation>
    </message>
    <message>
        <source>有整机配置窗口正在工作, 请等它结束后再打开清单</source>
        <translation>A whole-switch window is at work; open the inventory when it has ended</translation>
    </message>
    <message>
        <source>打开清单</source>
        <translation>Open inventory</translation>
    </message>
    <message>
        <source>清单 (*.txt *.inventory);;所有文件 (*)</source>
        <translation>Inventories (*.txt *.inventory);;All files (*)</translation>
    </message>
    <message>
        <source>已打开 %1: %2 台交换机</source>
        <translation>Opened %1: %2 switches</translation>
    </message>
    <message>
        <source>清单中没有交换机: 请先打开清单或添加交换机</source>
        <translation>The list has no switch: open an inventory or add switches first</translation>
    </message>
    <message>
        <source>另存清单</source>
        <translation>Save inventory</translation>
    </message>
    <message>
        <source>保存清单失败: %1
%2</source>
        <translation>Cannot save the inventory %1
%2</translation>
    </message>
    <message>
        <source>已保存: %1</source>
        <translation>Saved: %1</translation>
    </message>
    <message>
        <source>“%1”不能作为交换机名称: 最多 64 字节的字母、数字、“.”、“_”和“-”, 不以“.”或“-”开头</source>
        <translation>“%1” cannot name a switch: up to 64 bytes of letters, digits, “.”, “_” and “-”, not beginning with “.” or “-”</translation>
    </message>
    <message>
        <source>清单中已有名为“%1”的交换机</source>
        <translation>The list already has a switch named “%1”</translation>
    </message>
    <message>
        <source>“%1”不是端口: 请从端口列表选择, 或输入设备文件或 rfc2217://主机:端口、tcp://主机:端口</source>
        <translation>“%1” is no port: choose one from the port list, or type a device file or rfc2217://HOST:PORT, tcp://HOST:PORT</translation>
    </message>
    <message>
        <source>地址“%1”无效: 地址是 0 到 247 的整数</source>
        <translation>The address “%1” is not valid: an address is a whole number from 0 to 247</translation>
    </message>
    <message>
        <source>已添加 %1</source>
        <translation>Added %1</translation>
    </message>
    <message>
        <source>添加交换机</source>
        <translation>Add switch</translation>
    </message>
    <message>
        <source>可不填</source>
        <translation>optional</translation>
    </message>
    <message>
        <source>名称:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>端口:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>地址:</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>请先在列表中选择要删除的交换机</source>
        <translation>Choose the switches to remove in the list first</translation>
    </message>
    <message>
        <source>%1 的整机配置窗口正在工作, 请等它结束后再删除</source>
        <translation>The whole-switch window of %1 is at work; remove it when that has ended</translation>
    </message>
    <message>
        <source>已删除 %1 台交换机</source>
        <translation>Removed %1 switches</translation>
    </message>
    <message>
        <source>端口列表中没有 COM%1</source>
        <translation>The port list has no COM%1</translation>
    </message>
    <message>
        <source>主窗口正在使用此端口 (%1): 请先在主窗口关闭串口</source>
        <translation>The main window is using this port (%1): close the port in the main window first</translation>
    </message>
    <message>
        <source>选择配置文件夹 (每台交换机一个 名称.json)</source>
        <translation>Choose the folder of profiles (a NAME.json for each switch)</translation>
    </message>
    <message>
        <source>以下配置文件无法使用, 未发送任何数据:</source>
        <translation>These profiles cannot be used; nothing was sent:</translation>
    </message>
    <message>
        <source>选择备份文件夹</source>
        <translation>Choose the backup folder</translation>
    </message>
    <message>
        <source>无法写入文件夹 %1: %2</source>
        <translation>Cannot write into the folder %1: %2</translation>
    </message>
    <message>
        <source>等待端口</source>
        <translation>waiting for its port</translation>
    </message>
    <message>
        <source>%1: 没有可以连接的交换机</source>
        <translation>%1: no switch could be reached</translation>
    </message>
    <message>
        <source>正在读取 %1 台交换机…</source>
        <translation>Reading %1 switches…</translation>
    </message>
    <message>
        <source>正在读取并比较 %1 台交换机…</source>
        <translation>Reading and comparing %1 switches…</translation>
    </message>
    <message>
        <source>正在读取并备份 %1 台交换机…</source>
        <translation>Reading and backing up %1 switches…</translation>
    </message>
    <message>
        <source>读取结束</source>
        <translation>Read ended</translation>
    </message>
    <message>
        <source>比较结束</source>
        <translation>Compare ended</translation>
    </message>
    <message>
        <source>备份结束</source>
        <translation>Backup ended</translation>
    </message>
    <message>
        <source>已中断</source>
        <translation>interrupted</translation>
    </message>
    <message>
        <source>%1: %2 台正常, %3 台不同, %4 台未读取</source>
        <translation>%1: %2 ok, %3 differ, %4 not read</translation>
    </message>
    <message>
        <source>已备份 %1 台交换机到 %2</source>
        <translation>Backed up %1 switches into %2</translation>
    </message>
    <message>
        <source>部分备份失败:</source>
        <translation>Some backups failed:</translation>
    </message>
    <message>
        <source>无法连接 %1: 没有可用的串口库</source>
        <translation>Cannot reach %1: no serial library is available</translation>
    </message>
    <message>
        <source>整机配置 - %1</source>
        <translation>Whole switch - %1</translation>
    </message>
    <message>
        <source>写入…</source>
        <translation>Write…</translation>
    </message>
    <message>
        <source>将文件夹 %1 中的配置写入以下 %2 台交换机? 每台先读取, 只写入不同的设置, 写入后核对。</source>
        <translation>Write the profiles of the folder %1 to these %2 switches? Each is read first, only the settings that differ are written, and it is read back to verify them.</translation>
    </message>
    <message>
        <source>写入配置</source>
        <translation>Write profiles</translation>
    </message>
    <message>
        <source>正在写入 %1 台交换机…</source>
        <translation>Writing %1 switches…</translation>
    </message>
    <message>
        <source>写入结束</source>
        <translation>Write finished</translation>
    </message>
    <message>
        <source>%1: %2 台已写入, %3 台无需写入, %4 台未完成</source>
        <translation>%1: %2 written, %3 unchanged, %4 not done</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>the read</translation>
    </message>
    <message>
        <source>此窗口在工作时自己打开 %1 (交换机须处于设置模式): 请点击“全部读取”</source>
        <translation>This window opens %1 itself while it works (the switch must be in setup mode): click “Read all”</translation>
    </message>
    <message>
        <source>已取消打开 %1</source>
        <translation>The open of %1 was cancelled</translation>
    </message>
</context>
<context>
    <name>frmSplash</name>
    <message>
        <source>版权信息</source>
        <translation>Copyright</translation>
    </message>
    <message>
        <source>KT540 多主机数据缓存交换器 调试软件 Velmora</source>
        <translation>KT540 Multi-Master Data Buffer Switch Configuration Tool Velmora</translation>
    </message>
</context>
<context>
    <name>frmWholeSwitch</name>
    <message>
        <source>整机配置</source>
        <translation>Whole switch</translation>
    </message>
    <message>
        <source>请先在主窗口打开串口并进入设置, 然后点击“全部读取”</source>
        <translation>Open the port in the main window and enter setup mode, then click “Read all”</translation>
    </message>
    <message>
        <source>全部读取</source>
        <translation>Read all</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>打开…</source>
        <translation>Open…</translation>
    </message>
    <message>
        <source>另存为…</source>
        <translation>Save as…</translation>
    </message>
    <message>
        <source>%1 到 %2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>端口参数</source>
        <translation>Port settings</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>正在读取整机配置…</source>
        <translation>Reading the whole switch…</translation>
    </message>
    <message>
        <source>整机读取</source>
        <translation>the read of the whole switch</translation>
    </message>
    <message>
        <source>已读取整机配置 (交换机拒绝一次读取全部, 已逐项读取)</source>
        <translation>Whole switch read (the switch refused one read of everything: read setting by setting)</translation>
    </message>
    <message>
        <source>已读取整机配置</source>
        <translation>Whole switch read</translation>
    </message>
    <message>
        <source>表中没有数值: 请先全部读取或打开配置文件</source>
        <translation>The table holds no values: read the whole switch or open a profile first</translation>
    </message>
    <message>
        <source>正在写入…</source>
        <translation>Writing…</translation>
    </message>
    <message>
        <source>打开配置</source>
        <translation>Open profile</translation>
    </message>
    <message>
        <source>配置文件 (*.json);;所有文件 (*)</source>
        <translation>Profiles (*.json);;All files (*)</translation>
    </message>
    <message>
        <source>已打开 %1: %2 项与交换机不同 (已标出)</source>
        <translation>Opened %1: %2 value(s) differ from the switch (marked)</translation>
    </message>
    <message>
        <source>已打开 %1 (尚未读取交换机, 无法比较)</source>
        <translation>Opened %1 (the switch has not been read: nothing to compare)</translation>
    </message>
    <message>
        <source>另存为</source>
        <translation>Save as</translation>
    </message>
    <message>
        <source>保存配置失败: %1
%2</source>
        <translation>Cannot save the profile %1
%2</translation>
    </message>
    <message>
        <source>已保存: %1</source>
        <translation>Saved: %1</translation>
    </message>
    <message>
        <source>线路时间…</source>
        <translation>Line timing…</translation>
    </message>
    <message>
        <source>等待上电…</source>
        <translation>Wait for power-up…</translation>
    </message>
    <message>
        <source>反复发送“进入设置”, 直到交换机上电后应答, 然后全部读取</source>
        <translation>Sends “Start setup” over and over until the switch, powered up, acknowledges it, then reads the whole switch</translation>
    </message>
    <message numerus="yes">
        <source>表中的配置有 %n 个错误:</source>
        <translation>
            <numerusform>The table holds %n error:</numerusform>
            <numerusform>The table holds %n errors:</numerusform>
        </translation>
    </message>
    <message>
        <source>仍要写入交换机吗?</source>
        <translation>Write it to the switch all the same?</translation>
    </message>
    <message>
        <source>未写入: 表中的配置有错误</source>
        <translation>Not written: the table holds errors</translation>
    </message>
    <message>
        <source>请给交换机上电; 若已上电, 请先断电再上电。
正在反复发送“进入设置”, 交换机应答后即全部读取。
还剩 %1 秒</source>
        <translation>Power the switch up; if it is on, switch it off and on again.
Sending “Start setup” over and over; once the switch acknowledges, the whole switch is read.
%1 s left</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>等待上电</source>
        <translation>Wait for power-up</translation>
    </message>
    <message>
        <source>正在等待上电…</source>
        <translation>Waiting for power-up…</translation>
    </message>
    <message numerus="yes">
        <source>进入设置: 第一次之后又发送了 %n 次, 交换机应答:</source>
        <translation>
            <numerusform>Start setup: sent %n more time after the first, the switch answered:</numerusform>
            <numerusform>Start setup: sent %n more times after the first, the switch answered:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>进入设置: 第一次之后又发送了 %n 次</source>
        <translation>
            <numerusform>Start setup: sent %n more time after the first</numerusform>
            <numerusform>Start setup: sent %n more times after the first</numerusform>
        </translation>
    </message>
    <message>
        <source>, 交换机已应答, 已进入设置模式</source>
        <translation>, the switch acknowledged: it is in setup mode</translation>
    </message>
    <message>
        <source>, 已取消</source>
        <translation>, cancelled</translation>
    </message>
    <message>
        <source>, 已中断</source>
        <translation>, interrupted</translation>
    </message>
    <message>
        <source>, %1 秒内没有应答: 交换机是否已接好并已重新上电?</source>
        <translation>, no acknowledgement within %1 s: is the switch connected, and was it powered up again?</translation>
    </message>
    <message>
        <source>进入设置</source>
        <translation>Start setup</translation>
    </message>
    <message>
        <source>无法创建文件</source>
        <translation>cannot create the file</translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <translation>not enough disk space</translation>
    </message>
    <message>
        <source>写入失败</source>
        <translation>write failed</translation>
    </message>
    <message>
        <source>实时温度</source>
        <translation>Real-time temperature</translation>
    </message>
    <message>
        <source>硬件随机编号</source>
        <translation>Hardware random ID</translation>
    </message>
    <message>
        <source>模块温度</source>
        <translation>Module temperature</translation>
    </message>
</context>
</TS>
