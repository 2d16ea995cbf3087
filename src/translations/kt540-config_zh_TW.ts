<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW" sourcelanguage="zh_CN">
<context>
    <name>CommandCatalogue</name>
    <message>
        <source>请先选择通道</source>
        <translation>請先選擇通道</translation>
    </message>
    <message>
        <source>请先选择参数</source>
        <translation>請先選擇參數</translation>
    </message>
    <message>
        <source>请先选择</source>
        <translation>請先選擇</translation>
    </message>
    <message>
        <source>请先输入参数</source>
        <translation>請先輸入參數</translation>
    </message>
    <message>
        <source>请先输入</source>
        <translation>請先輸入</translation>
    </message>
    <message>
        <source>请输入 0 到 255 之间的设备地址</source>
        <translation>請輸入 0 到 255 之間的裝置地址</translation>
    </message>
</context>
<context>
    <name>LineTimingDialog</name>
    <message>
        <source>线路时间</source>
        <translation>線路時間</translation>
    </message>
    <message>
        <source>每字符位数</source>
        <translation>每字元位元數</translation>
    </message>
    <message>
        <source>字符时间</source>
        <translation>字元時間</translation>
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
        <translation>訊框結束靜默</translation>
    </message>
    <message>
        <source>各端口的线路时间</source>
        <translation>各埠的線路時間</translation>
    </message>
    <message>
        <source>单独请求</source>
        <translation>單獨請求</translation>
    </message>
    <message>
        <source>五个同时请求</source>
        <translation>五個同時請求</translation>
    </message>
    <message>
        <source>各主站所需的响应超时</source>
        <translation>各主站所需的回應逾時</translation>
    </message>
    <message>
        <source> 字节</source>
        <translation> 位元組</translation>
    </message>
    <message>
        <source>不填则不比较</source>
        <translation>不填則不比較</translation>
    </message>
    <message>
        <source>请求帧:</source>
        <translation>請求訊框:</translation>
    </message>
    <message>
        <source>应答帧:</source>
        <translation>回應訊框:</translation>
    </message>
    <message>
        <source>主站响应超时 (ms):</source>
        <translation>主站回應逾時 (ms):</translation>
    </message>
    <message>
        <source>发现</source>
        <translation>發現</translation>
    </message>
    <message>
        <source>各端口 (Modbus over Serial Line V1.02 §2.5.1.1: 帧内静默不超过 t1.5, 帧间静默至少 t3.5; 高于 19200 bit/s 时取固定值 0.75 ms 和 1.75 ms):</source>
        <translation>各埠 (Modbus over Serial Line V1.02 §2.5.1.1: 訊框內靜默不超過 t1.5, 訊框間靜默至少 t3.5; 高於 19200 bit/s 時取固定值 0.75 ms 和 1.75 ms):</translation>
    </message>
    <message>
        <source>各主站所需的最短响应超时:</source>
        <translation>各主站所需的最短回應逾時:</translation>
    </message>
    <message>
        <source>配置中缺少所需的设置</source>
        <translation>設定檔中缺少所需的設定</translation>
    </message>
    <message>
        <source>高于 19200 bit/s: Modbus 推荐的固定值</source>
        <translation>高於 19200 bit/s: Modbus 建議的固定值</translation>
    </message>
    <message>
        <source>%1 字节</source>
        <translation>%1 位元組</translation>
    </message>
    <message>
        <source>请求 %1 字节, 应答 %2 字节; 超时从主站线路上请求的末尾算到应答的末尾。</source>
        <translation>請求 %1 位元組, 回應 %2 位元組; 逾時從主站線路上請求的結尾算到回應的結尾。</translation>
    </message>
    <message>
        <source>配置中没有模式: 无法计算。</source>
        <translation>設定中沒有模式: 無法計算。</translation>
    </message>
    <message>
        <source>收完再发: 交换机收完整帧 (以端口的帧结束静默判定帧已结束) 后再发出, 请求和应答各多等一次帧结束静默, 并各在两条线路上完整传送一次。</source>
        <translation>收完再發: 交換器收完整個訊框 (以埠的訊框結束靜默判定訊框已結束) 後再送出, 請求和回應各多等一次訊框結束靜默, 並各在兩條線路上完整傳送一次。</translation>
    </message>
    <message>
        <source>边收边发: 交换机边收边发, 帧结束静默只用来判定帧已结束, 不推迟转发; 线路较慢的一侧决定帧何时发完。</source>
        <translation>邊收邊發: 交換器邊收邊發, 訊框結束靜默只用來判定訊框已結束, 不延後轉送; 線路較慢的一側決定訊框何時送完。</translation>
    </message>
    <message>
        <source>从机无数据溢出时间 %1 计入 (从机最长的应答时间)。</source>
        <translation>從機回應逾時 %1 計入 (從機最長的回應時間)。</translation>
    </message>
    <message>
        <source>从机无数据溢出时间未计入 (见下面的发现)。</source>
        <translation>從機回應逾時未計入 (見下面的發現)。</translation>
    </message>
    <message>
        <source>配置中没有从机无数据溢出时间: 未计入。</source>
        <translation>設定中沒有從機回應逾時: 未計入。</translation>
    </message>
    <message>
        <source>交换机一次只处理一个请求: 五个主站同时请求时, 最后被处理的主站要等其他四个完成。</source>
        <translation>交換器一次只處理一個請求: 五個主站同時請求時, 最後被處理的主站要等其他四個完成。</translation>
    </message>
    <message>
        <source>最坏情况: %1</source>
        <translation>最壞情況: %1</translation>
    </message>
    <message>
        <source> (主站响应超时 %1)</source>
        <translation> (主站回應逾時 %1)</translation>
    </message>
    <message>
        <source>没有发现</source>
        <translation>沒有發現</translation>
    </message>
    <message>
        <source>发现 (%1):</source>
        <translation>發現 (%1):</translation>
    </message>
    <message>
        <source>配置中没有, 未检查: %1</source>
        <translation>設定中沒有, 未檢查: %1</translation>
    </message>
</context>
<context>
    <name>LineWords</name>
    <message>
        <source>错误</source>
        <translation>錯誤</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>%1: 没有 Modbus 模式使用 %2 个数据位</source>
        <translation>%1: 沒有 Modbus 模式使用 %2 個資料位元</translation>
    </message>
    <message>
        <source>%1: 交换机不能设为此值, 不会写入</source>
        <translation>%1: 交換器不能設為此值, 不會寫入</translation>
    </message>
    <message>
        <source>%1 字节 = %2, 短于 t1.5 %3: 帧内有 Modbus 允许的停顿时, 帧会被切断</source>
        <translation>%1 位元組 = %2, 短於 t1.5 %3: 訊框內有 Modbus 允許的停頓時, 訊框會被切斷</translation>
    </message>
    <message>
        <source>%1: 7 个数据位只用于 Modbus ASCII, 不用于 RTU</source>
        <translation>%1: 7 個資料位元只用於 Modbus ASCII, 不用於 RTU</translation>
    </message>
    <message>
        <source>%1: 时间不能为负 (寄存器有符号), 响应预算不计此项</source>
        <translation>%1: 時間不能為負 (暫存器有正負號), 回應預算不計此項</translation>
    </message>
    <message>
        <source>最坏情况 (五个主站同时请求) %1, 超过主站响应超时 %2</source>
        <translation>最壞情況 (五個主站同時請求) %1, 超過主站回應逾時 %2</translation>
    </message>
    <message>
        <source>%1 字节 = %2, 短于 t3.5 %3 (Modbus 的帧间隔)</source>
        <translation>%1 位元組 = %2, 短於 t3.5 %3 (Modbus 的訊框間隔)</translation>
    </message>
    <message>
        <source>每字符 %1 位 (无校验, 1 个停止位): 不符合 RTU 的 11 位规则, 但很常见</source>
        <translation>每字元 %1 位元 (無同位檢查, 1 個停止位元): 不符合 RTU 的 11 位元規則, 但很常見</translation>
    </message>
    <message>
        <source>%1: 不知道交换机如何处理 0, 响应预算不计此项</source>
        <translation>%1: 不知道交換器如何處理 0, 回應預算不計此項</translation>
    </message>
</context>
<context>
    <name>LocalFile</name>
    <message>
        <source>普通文件</source>
        <translation>普通檔案</translation>
    </message>
    <message>
        <source>符号链接</source>
        <translation>符號連結</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>資料夾</translation>
    </message>
    <message>
        <source>命名管道</source>
        <translation>命名管道</translation>
    </message>
    <message>
        <source>字符设备</source>
        <translation>字元裝置</translation>
    </message>
    <message>
        <source>块设备</source>
        <translation>區塊裝置</translation>
    </message>
    <message>
        <source>套接字</source>
        <translation>通訊端</translation>
    </message>
    <message>
        <source>非普通文件</source>
        <translation>非普通檔案</translation>
    </message>
    <message>
        <source>没有这个文件</source>
        <translation>沒有這個檔案</translation>
    </message>
    <message>
        <source>没有访问权限</source>
        <translation>沒有存取權限</translation>
    </message>
    <message>
        <source>不允许的操作</source>
        <translation>不允許的操作</translation>
    </message>
    <message>
        <source>路径中有一项不是文件夹</source>
        <translation>路徑中有一項不是資料夾</translation>
    </message>
    <message>
        <source>符号链接太多</source>
        <translation>符號連結太多</translation>
    </message>
    <message>
        <source>文件名太长</source>
        <translation>檔名太長</translation>
    </message>
    <message>
        <source>输入/输出错误</source>
        <translation>輸入/輸出錯誤</translation>
    </message>
    <message>
        <source>无法读取 %1: %2</source>
        <translation>無法讀取 %1: %2</translation>
    </message>
    <message>
        <source>%1 是%2, 不是普通文件</source>
        <translation>%1 是%2, 不是普通檔案</translation>
    </message>
    <message>
        <source>%1 大于 %2 KiB</source>
        <translation>%1 大於 %2 KiB</translation>
    </message>
    <message>
        <source>%1 在打开时被换掉了: 不是普通文件</source>
        <translation>%1 在開啟時被換掉了: 不是普通檔案</translation>
    </message>
    <message>
        <source>%1 是 Windows 的设备名, 不是文件</source>
        <translation>%1 是 Windows 的裝置名, 不是檔案</translation>
    </message>
</context>
<context>
    <name>Modbus</name>
    <message>
        <source>非法功能</source>
        <translation>非法功能</translation>
    </message>
    <message>
        <source>非法数据地址</source>
        <translation>非法資料地址</translation>
    </message>
    <message>
        <source>非法数据值</source>
        <translation>非法資料值</translation>
    </message>
    <message>
        <source>从站设备故障</source>
        <translation>從站裝置故障</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>確認</translation>
    </message>
    <message>
        <source>从站设备忙</source>
        <translation>從站裝置忙</translation>
    </message>
    <message>
        <source>否定确认</source>
        <translation>否定確認</translation>
    </message>
    <message>
        <source>存储奇偶性差错</source>
        <translation>記憶體同位檢查錯誤</translation>
    </message>
    <message>
        <source>网关路径不可用</source>
        <translation>閘道器路徑不可用</translation>
    </message>
    <message>
        <source>网关目标设备无响应</source>
        <translation>閘道器目標裝置無回應</translation>
    </message>
    <message>
        <source>未知异常</source>
        <translation>未知異常</translation>
    </message>
</context>
<context>
    <name>MonitorBox</name>
    <message>
        <source>保存记录…</source>
        <translation>儲存記錄…</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>清除</translation>
    </message>
</context>
<context>
    <name>NumberText</name>
    <message>
        <source>请输入 %1 到 %2 之间的数值</source>
        <translation>請輸入 %1 到 %2 之間的數值</translation>
    </message>
</context>
<context>
    <name>OpenProgress</name>
    <message>
        <source>正在打开串口 %1 …</source>
        <translation>正在開啟序列埠 %1 …</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>打开串口</source>
        <translation>開啟序列埠</translation>
    </message>
</context>
<context>
    <name>OutcomeWords</name>
    <message>
        <source>交换机没有应答 (%1): 交换机是否已接好并处于设置模式?</source>
        <translation>交換器沒有應答 (%1): 交換器是否已接好並處於設定模式?</translation>
    </message>
    <message>
        <source>交换机拒绝了%1: 异常码 %2 (%3)</source>
        <translation>交換器拒絕了%1: 異常碼 %2 (%3)</translation>
    </message>
    <message>
        <source>设备已断开 (%1)</source>
        <translation>裝置已斷線 (%1)</translation>
    </message>
    <message>
        <source>已中断 (%1)</source>
        <translation>已中斷 (%1)</translation>
    </message>
    <message>
        <source>%1, 寄存器 %2</source>
        <translation>%1, 暫存器 %2</translation>
    </message>
    <message>
        <source>无法读取配置文件: %1
%2</source>
        <translation>無法讀取設定檔: %1
%2</translation>
    </message>
    <message>
        <source>无法读取清单 %1: %2</source>
        <translation>無法讀取清單 %1: %2</translation>
    </message>
    <message>
        <source>交换机 %1, 配置 %2</source>
        <translation>交換器 %1, 設定 %2</translation>
    </message>
    <message>
        <source>无</source>
        <translation>無</translation>
    </message>
    <message>
        <source>写入前的读取</source>
        <translation>寫入前的讀取</translation>
    </message>
    <message>
        <source>未写入任何数据。</source>
        <translation>未寫入任何資料。</translation>
    </message>
    <message>
        <source>%1: %2 不能写入交换机。未写入任何数据。</source>
        <translation>%1: %2 不能寫入交換器。未寫入任何資料。</translation>
    </message>
    <message>
        <source>交换机已保存表中的配置: 无需写入</source>
        <translation>交換器已儲存表中的設定: 無需寫入</translation>
    </message>
    <message>
        <source>交换机已保存配置文件中的配置: 无需写入</source>
        <translation>交換器已儲存設定檔中的設定: 無需寫入</translation>
    </message>
    <message>
        <source>写入%1</source>
        <translation>寫入%1</translation>
    </message>
    <message>
        <source>已写入: %1
已发送但未确认: %2
未写入: %3
再次点击“写入”可完成余下的写入。</source>
        <translation>已寫入: %1
已傳送但未確認: %2
未寫入: %3
再次點選「寫入」可完成餘下的寫入。</translation>
    </message>
    <message>
        <source>已全部写入, 但核对读取失败: %1</source>
        <translation>已全部寫入, 但核對讀取失敗: %1</translation>
    </message>
    <message>
        <source>核对读取</source>
        <translation>核對讀取</translation>
    </message>
    <message>
        <source>%1: 写入 %2, 交换机为 %3</source>
        <translation>%1: 寫入 %2, 交換器為 %3</translation>
    </message>
    <message>
        <source>核对失败:</source>
        <translation>核對失敗:</translation>
    </message>
    <message>
        <source>已写入并核对: %1</source>
        <translation>已寫入並核對: %1</translation>
    </message>
</context>
<context>
    <name>PComm</name>
    <message>
        <source>成功</source>
        <translation>成功</translation>
    </message>
    <message>
        <source>没有这个串口</source>
        <translation>沒有這個序列埠</translation>
    </message>
    <message>
        <source>串口未打开</source>
        <translation>序列埠未開啟</translation>
    </message>
    <message>
        <source>串口已被占用</source>
        <translation>序列埠已被佔用</translation>
    </message>
    <message>
        <source>没有访问权限 (Linux 上请把用户加入 dialout 组后重新登录)</source>
        <translation>沒有存取權限 (Linux 上請把使用者加入 dialout 群組後重新登入)</translation>
    </message>
    <message>
        <source>串口不支持这些参数</source>
        <translation>序列埠不支援這些參數</translation>
    </message>
    <message>
        <source>设备已断开</source>
        <translation>裝置已斷線</translation>
    </message>
    <message>
        <source>串口错误</source>
        <translation>序列埠錯誤</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>已取消</translation>
    </message>
</context>
<context>
    <name>Product</name>
    <message>
        <source>KT540 调试软件</source>
        <translation>KT540 設定軟體</translation>
    </message>
</context>
<context>
    <name>Profiles</name>
    <message>
        <source>%1: 重复给出 (第 %2 行再次给出)</source>
        <translation>%1: 重複給出 (第 %2 行再次給出)</translation>
    </message>
    <message>
        <source>不是 JSON: 第 %1 行第 %2 列: 数字 %3 太大</source>
        <translation>不是 JSON: 第 %1 行第 %2 列: 數字 %3 太大</translation>
    </message>
    <message>
        <source>文档之后还有内容</source>
        <translation>文件之後還有內容</translation>
    </message>
    <message>
        <source>语法错误</source>
        <translation>語法錯誤</translation>
    </message>
    <message>
        <source>不是 JSON: 第 %1 行第 %2 列: %4</source>
        <translation>不是 JSON: 第 %1 行第 %2 列: %4</translation>
    </message>
    <message>
        <source>文件是 UTF-16 编码 (或不是文本): 请存为 UTF-8</source>
        <translation>檔案是 UTF-16 編碼 (或不是文字): 請存為 UTF-8</translation>
    </message>
    <message>
        <source>不是 JSON: 第 %1 行第 %2 列: 空字节 (文件不是文本)</source>
        <translation>不是 JSON: 第 %1 行第 %2 列: 空位元組 (檔案不是文字)</translation>
    </message>
    <message>
        <source>不是 JSON</source>
        <translation>不是 JSON</translation>
    </message>
    <message>
        <source>空值</source>
        <translation>空值</translation>
    </message>
    <message>
        <source>布尔值</source>
        <translation>布林值</translation>
    </message>
    <message>
        <source>文本</source>
        <translation>文字</translation>
    </message>
    <message>
        <source>数组</source>
        <translation>陣列</translation>
    </message>
    <message>
        <source>对象</source>
        <translation>物件</translation>
    </message>
    <message>
        <source>数字</source>
        <translation>數字</translation>
    </message>
    <message>
        <source>其他值</source>
        <translation>其他值</translation>
    </message>
    <message>
        <source>%1: “%3” 不是这一项可取的值 (%4)</source>
        <translation>%1: 「%3」 不是這一項可取的值 (%4)</translation>
    </message>
    <message>
        <source>小数</source>
        <translation>小數</translation>
    </message>
    <message>
        <source>%1: 应为文本 (或交换机保存的数字), 而不是%2</source>
        <translation>%1: 應為文字 (或交換器儲存的數字), 而不是%2</translation>
    </message>
    <message>
        <source>%1: 应为整数, 而不是%2</source>
        <translation>%1: 應為整數, 而不是%2</translation>
    </message>
    <message>
        <source>%1: %2 超出范围</source>
        <translation>%1: %2 超出範圍</translation>
    </message>
    <message>
        <source>%1: %3 超出范围 (%4..%5)</source>
        <translation>%1: %3 超出範圍 (%4..%5)</translation>
    </message>
    <message>
        <source>%1: 应为对象, 而不是%2</source>
        <translation>%1: 應為物件, 而不是%2</translation>
    </message>
    <message>
        <source>%1: 未知的键</source>
        <translation>%1: 未知的鍵</translation>
    </message>
    <message>
        <source>%1: 未知的端口 (%2)</source>
        <translation>%1: 未知的埠 (%2)</translation>
    </message>
    <message>
        <source>%1: 缺少 (应为 &quot;%2&quot;)</source>
        <translation>%1: 缺少 (應為 &quot;%2&quot;)</translation>
    </message>
    <message>
        <source>%1: 是 %2, 而不是 &quot;%3&quot;</source>
        <translation>%1: 是 %2, 而不是 &quot;%3&quot;</translation>
    </message>
    <message>
        <source>大于 %1 KiB: 不是配置文件</source>
        <translation>大於 %1 KiB: 不是設定檔</translation>
    </message>
    <message>
        <source>不是 JSON: %1</source>
        <translation>不是 JSON: %1</translation>
    </message>
</context>
<context>
    <name>ReplyDecoder</name>
    <message>
        <source>错误</source>
        <translation>錯誤</translation>
    </message>
    <message>
        <source>异常响应: 功能码 %1, 无异常码</source>
        <translation>異常回應: 功能碼 %1, 無異常碼</translation>
    </message>
    <message>
        <source>异常响应: 功能码 %1, 异常码 %2 (%3)</source>
        <translation>異常回應: 功能碼 %1, 異常碼 %2 (%3)</translation>
    </message>
</context>
<context>
    <name>SerialLibrary</name>
    <message>
        <source>串口处于独占模式</source>
        <translation>序列埠處於獨佔模式</translation>
    </message>
    <message>
        <source>设备已挂断</source>
        <translation>裝置已掛斷</translation>
    </message>
    <message>
        <source>锁文件属于进程 %1</source>
        <translation>鎖檔案屬於行程 %1</translation>
    </message>
    <message>
        <source>已在本程序中打开</source>
        <translation>已在本程式中開啟</translation>
    </message>
    <message>
        <source>不是串口设备</source>
        <translation>不是序列埠裝置</translation>
    </message>
    <message>
        <source>另一个程序正在使用</source>
        <translation>另一個程式正在使用</translation>
    </message>
    <message>
        <source>找不到设备服务器</source>
        <translation>找不到裝置伺服器</translation>
    </message>
    <message>
        <source>设备服务器拒绝连接</source>
        <translation>裝置伺服器拒絕連線</translation>
    </message>
    <message>
        <source>设备服务器没有应答</source>
        <translation>裝置伺服器沒有應答</translation>
    </message>
    <message>
        <source>无法连接设备服务器</source>
        <translation>無法連線裝置伺服器</translation>
    </message>
    <message>
        <source>设备服务器的串口已被占用</source>
        <translation>裝置伺服器的序列埠已被佔用</translation>
    </message>
    <message>
        <source>设备服务器无法打开它的串口</source>
        <translation>裝置伺服器無法開啟它的序列埠</translation>
    </message>
    <message>
        <source>设备服务器断开了连接</source>
        <translation>裝置伺服器中斷了連線</translation>
    </message>
    <message>
        <source>设备服务器不支持 RFC 2217 串口控制 (原始 TCP 端口请用 tcp://)</source>
        <translation>裝置伺服器不支援 RFC 2217 序列埠控制 (原始 TCP 埠請用 tcp://)</translation>
    </message>
    <message>
        <source>设备服务器不传送 8 位数据</source>
        <translation>裝置伺服器不傳送 8 位元資料</translation>
    </message>
    <message>
        <source>设备服务器没有确认串口设置</source>
        <translation>裝置伺服器沒有確認序列埠設定</translation>
    </message>
    <message>
        <source>网络错误</source>
        <translation>網路錯誤</translation>
    </message>
    <message>
        <source>设备服务器的串口只能不用流控</source>
        <translation>裝置伺服器的序列埠只能不用流量控制</translation>
    </message>
    <message>
        <source>设备服务器没有采用这个波特率</source>
        <translation>裝置伺服器沒有採用這個鮑率</translation>
    </message>
    <message>
        <source>设备服务器没有采用这个数据位</source>
        <translation>裝置伺服器沒有採用這個資料位元</translation>
    </message>
    <message>
        <source>设备服务器没有采用这个校验方式</source>
        <translation>裝置伺服器沒有採用這個同位檢查方式</translation>
    </message>
    <message>
        <source>设备服务器没有采用这个停止位</source>
        <translation>裝置伺服器沒有採用這個停止位元</translation>
    </message>
    <message>
        <source>设备服务器没有采用这个流控方式</source>
        <translation>裝置伺服器沒有採用這個流量控制方式</translation>
    </message>
    <message>
        <source>已停止等待设备服务器</source>
        <translation>已停止等待裝置伺服器</translation>
    </message>
</context>
<context>
    <name>Site</name>
    <message>
        <source>第 %1 行: %2 不是 UTF-8 文本</source>
        <translation>第 %1 行: %2 不是 UTF-8 文字</translation>
    </message>
    <message>
        <source>第 %1 行: %2 不是交换机名称 (至多 64 字节的字母、数字、“.”、“_”和“-”, 不以“.”或“-”开头)</source>
        <translation>第 %1 行: %2 不是交換器名稱 (至多 64 位元組的字母、數字、「.」、「_」和「-」, 不以「.」或「-」開頭)</translation>
    </message>
    <message>
        <source>第 %1 行: “%2”没有端口 (名称 端口 [address=N])</source>
        <translation>第 %1 行: 「%2」沒有埠 (名稱 埠 [address=N])</translation>
    </message>
    <message>
        <source>第 %1 行: %3 不是端口 (端口是编号如 16、设备文件, 或 rfc2217://主机:端口、tcp://主机:端口)</source>
        <translation>第 %1 行: %3 不是埠 (埠是編號如 16、裝置檔案, 或 rfc2217://主機:埠、tcp://主機:埠)</translation>
    </message>
    <message>
        <source>第 %1 行: %2 不是交换机的选项 (address=N)</source>
        <translation>第 %1 行: %2 不是交換器的選項 (address=N)</translation>
    </message>
    <message>
        <source>第 %1 行: 地址给出了两次</source>
        <translation>第 %1 行: 地址給出了兩次</translation>
    </message>
    <message>
        <source>第 %1 行: address=%2: 地址是 0 到 247 的整数</source>
        <translation>第 %1 行: address=%2: 地址是 0 到 247 的整數</translation>
    </message>
    <message>
        <source>第 %1 行: “%2”重复命名</source>
        <translation>第 %1 行: 「%2」重複命名</translation>
    </message>
    <message>
        <source>第 %1 行: 有 NUL 字节 (这不是文本文件)</source>
        <translation>第 %1 行: 有 NUL 位元組 (這不是文字檔案)</translation>
    </message>
</context>
<context>
    <name>SiteTableModel</name>
    <message>
        <source>未读取</source>
        <translation>未讀取</translation>
    </message>
    <message>
        <source>正在读取</source>
        <translation>正在讀取</translation>
    </message>
    <message>
        <source>正常</source>
        <translation>正常</translation>
    </message>
    <message>
        <source>不同 (%1 项)</source>
        <translation>不同 (%1 項)</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>無應答</translation>
    </message>
    <message>
        <source>忙</source>
        <translation>忙</translation>
    </message>
    <message>
        <source>无法连接</source>
        <translation>無法連線</translation>
    </message>
    <message>
        <source> (地址 %1)</source>
        <translation> (地址 %1)</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>名稱</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>埠</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>狀態</translation>
    </message>
    <message>
        <source>上次读取</source>
        <translation>上次讀取</translation>
    </message>
    <message>
        <source>正在写入</source>
        <translation>正在寫入</translation>
    </message>
    <message>
        <source>已写入</source>
        <translation>已寫入</translation>
    </message>
    <message>
        <source>无需写入</source>
        <translation>無需寫入</translation>
    </message>
    <message>
        <source>写入中断</source>
        <translation>寫入中斷</translation>
    </message>
    <message>
        <source>核对失败</source>
        <translation>核對失敗</translation>
    </message>
    <message>
        <source>未写入</source>
        <translation>未寫入</translation>
    </message>
    <message>
        <source>已写入, 未核对</source>
        <translation>已寫入, 未核對</translation>
    </message>
    <message numerus="yes">
        <source>%n 个错误</source>
        <translation>
            <numerusform>%n 個錯誤</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个警告</source>
        <translation>
            <numerusform>%n 個警告</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个提示</source>
        <translation>
            <numerusform>%n 個提示</numerusform>
        </translation>
    </message>
    <message>
        <source>线路检查: %1</source>
        <translation>線路檢查: %1</translation>
    </message>
</context>
<context>
    <name>SongFace</name>
    <message>
        <source>SimSun,Noto Serif CJK SC,Source Han Serif SC,AR PL UMing CN</source>
        <extracomment>The faces that show the Song face 宋体, closest first, separated by commas: name Song/Ming faces of the language&apos;s script (font family names, not translated words).</extracomment>
        <translation>PMingLiU,Noto Serif CJK TC,Source Han Serif TC,AR PL UMing TW,SimSun</translation>
    </message>
</context>
<context>
    <name>SplashPicture</name>
    <message>
        <source>从机口</source>
        <translation>從機埠</translation>
    </message>
    <message>
        <source>主口1</source>
        <translation>主埠1</translation>
    </message>
    <message>
        <source>主口2</source>
        <translation>主埠2</translation>
    </message>
    <message>
        <source>主口3</source>
        <translation>主埠3</translation>
    </message>
    <message>
        <source>主口4</source>
        <translation>主埠4</translation>
    </message>
    <message>
        <source>主口5</source>
        <translation>主埠5</translation>
    </message>
    <message>
        <source>1 × 从机口 SLAVE</source>
        <translation>1 × 從機埠 SLAVE</translation>
    </message>
    <message>
        <source>5 × 主口 MASTER</source>
        <translation>5 × 主埠 MASTER</translation>
    </message>
    <message>
        <source>调试软件  V1.0</source>
        <translation>設定軟體  V1.0</translation>
    </message>
    <message>
        <source>KT540 多主机数据缓存交换器</source>
        <translation>KT540 多主機資料緩衝交換器</translation>
    </message>
    <message>
        <source>KT540  多主机数据缓存交换器</source>
        <translation>KT540  多主機資料緩衝交換器</translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>保存记录</source>
        <translation>儲存記錄</translation>
    </message>
    <message>
        <source>记录文件 (*.log);;所有文件 (*)</source>
        <translation>記錄檔案 (*.log);;所有檔案 (*)</translation>
    </message>
    <message>
        <source>保存记录失败: %1
%2</source>
        <translation>儲存記錄失敗: %1
%2</translation>
    </message>
    <message>
        <source>无法创建文件</source>
        <translation>無法建立檔案</translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <translation>磁碟空間不足</translation>
    </message>
    <message>
        <source>写入失败</source>
        <translation>寫入失敗</translation>
    </message>
    <message>
        <source>串口 %1 无访问权限(请把用户加入 dialout 组后重新登录)</source>
        <translation>序列埠 %1 無存取權限(請把使用者加入 dialout 群組後重新登入)</translation>
    </message>
    <message>
        <source>串口 %1 被其他程序占用(进程 %2)</source>
        <translation>序列埠 %1 被其他程式佔用(行程 %2)</translation>
    </message>
    <message>
        <source>串口 %1 被其他程序占用</source>
        <translation>序列埠 %1 被其他程式佔用</translation>
    </message>
    <message>
        <source>KT540调试软件</source>
        <translation>KT540設定軟體</translation>
    </message>
    <message>
        <source>通迅口</source>
        <translation>通訊埠</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>關閉</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>開啟</translation>
    </message>
    <message>
        <source>请先关闭串口</source>
        <translation>請先關閉序列埠</translation>
    </message>
    <message>
        <source>自动查找</source>
        <translation>自動搜尋</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>地址</translation>
    </message>
    <message>
        <source>需要配置的设备的站地址,0为广播地址</source>
        <translation>需要設定的裝置的站地址,0為廣播地址</translation>
    </message>
    <message>
        <source>设备上电2秒内发送可进入设置模式，设置完成后重启模块即可正常工作</source>
        <translation>裝置通電2秒內傳送可進入設定模式，設定完成後重啟模組即可正常工作</translation>
    </message>
    <message>
        <source>进入设置</source>
        <translation>進入設定</translation>
    </message>
    <message>
        <source>选择通道后再进行操作</source>
        <translation>先選擇通道</translation>
    </message>
    <message>
        <source>从机口</source>
        <translation>從機埠</translation>
    </message>
    <message>
        <source>主口1</source>
        <translation>主埠1</translation>
    </message>
    <message>
        <source>主口2</source>
        <translation>主埠2</translation>
    </message>
    <message>
        <source>主口3</source>
        <translation>主埠3</translation>
    </message>
    <message>
        <source>主口4</source>
        <translation>主埠4</translation>
    </message>
    <message>
        <source>主口5</source>
        <translation>主埠5</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>鮑率</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>USB转换器最高可到2M</source>
        <translation>USB轉換器最高可到2M</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>讀取</translation>
    </message>
    <message>
        <source>选择参数后点击可一次性设置所有口的参数</source>
        <translation>選擇參數後點選可一次性設定所有埠的參數</translation>
    </message>
    <message>
        <source>有数据溢出时间</source>
        <translation>有資料溢出時間</translation>
    </message>
    <message>
        <source>接收有数据溢出时间(字节长度) MODBUS协议一般设置3或4</source>
        <translation>接收有資料溢出時間(位元組長度) MODBUS協定一般設定3或4</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>停止位元</translation>
    </message>
    <message>
        <source>PC端不支持1.5，可使用2.0停止位测试</source>
        <translation>PC端不支援1.5，可使用2.0停止位元測試</translation>
    </message>
    <message>
        <source>字节长度</source>
        <translation>位元組長度</translation>
    </message>
    <message>
        <source>可选5~8位</source>
        <translation>可選5~8位元</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>同位檢查</translation>
    </message>
    <message>
        <source>可选三种</source>
        <translation>可選三種</translation>
    </message>
    <message>
        <source>模式</source>
        <translation>模式</translation>
    </message>
    <message>
        <source>边收边发</source>
        <translation>邊收邊發</translation>
    </message>
    <message>
        <source>收完再发</source>
        <translation>收完再發</translation>
    </message>
    <message>
        <source>从机无数据溢出时间（10MS）</source>
        <translation>從機回應逾時（10MS）</translation>
    </message>
    <message>
        <source>从机返回数据需要的时间的最大值，一个值为10MS</source>
        <translation>從機返回資料需要的時間的最大值，一個值為10MS</translation>
    </message>
    <message>
        <source>实时温度</source>
        <translation>即時溫度</translation>
    </message>
    <message>
        <source>自动发送功能</source>
        <translation>自動傳送功能</translation>
    </message>
    <message>
        <source>自动发送时间间隔（0.1S）</source>
        <translation>自動傳送時間間隔（0.1S）</translation>
    </message>
    <message>
        <source>自动发送协议</source>
        <translation>自動傳送協定</translation>
    </message>
    <message>
        <source>不支持43000</source>
        <translation>不支援43000</translation>
    </message>
    <message>
        <source>请选择</source>
        <translation>請選擇</translation>
    </message>
    <message>
        <source>协议1</source>
        <translation>協定1</translation>
    </message>
    <message>
        <source>协议2</source>
        <translation>協定2</translation>
    </message>
    <message>
        <source>硬件随机编号</source>
        <translation>硬體隨機編號</translation>
    </message>
    <message>
        <source>模块温度</source>
        <translation>模組溫度</translation>
    </message>
    <message>
        <source>未发现串口!</source>
        <translation>未發現序列埠!</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>打开串口失败: %1 (%2), %3</source>
        <translation>開啟序列埠失敗: %1 (%2), %3</translation>
    </message>
    <message>
        <source>设备已断开: COM%1 (%2), 串口已关闭</source>
        <translation>裝置已斷線: COM%1 (%2), 序列埠已關閉</translation>
    </message>
    <message>
        <source>串口未打开!</source>
        <translation>序列埠未開啟!</translation>
    </message>
    <message>
        <source>发送: </source>
        <translation>傳送: </translation>
    </message>
    <message>
        <source>设置使用方法：</source>
        <translation>設定使用方法：</translation>
    </message>
    <message>
        <source>先选择串口号，打开串口</source>
        <translation>先選擇序列埠號，開啟序列埠</translation>
    </message>
    <message>
        <source>在设备上电两秒内点“进入设置”</source>
        <translation>在裝置通電兩秒內點「進入設定」</translation>
    </message>
    <message>
        <source>在收到返回数据后，POWER灯会快闪</source>
        <translation>在收到返回資料後，POWER燈會快閃</translation>
    </message>
    <message>
        <source>然后就可以进行参数设置了</source>
        <translation>然後就可以進行參數設定了</translation>
    </message>
    <message>
        <source>KT540 调试软件 %1</source>
        <translation>KT540 設定軟體 %1</translation>
    </message>
    <message>
        <source>接收: </source>
        <translation>接收: </translation>
    </message>
    <message>
        <source>开始检测: COM-%1, 波特率 = %2</source>
        <translation>開始檢測: COM-%1, 鮑率 = %2</translation>
    </message>
    <message>
        <source>完成检测: COM-%1, 波特率 = %2, %3</source>
        <translation>完成檢測: COM-%1, 鮑率 = %2, %3</translation>
    </message>
    <message>
        <source>通讯正常</source>
        <translation>通訊正常</translation>
    </message>
    <message>
        <source>通讯超时</source>
        <translation>通訊逾時</translation>
    </message>
    <message>
        <source>检测完成!</source>
        <translation>檢測完成!</translation>
    </message>
    <message>
        <source>整机配置…</source>
        <translation>整機設定…</translation>
    </message>
    <message>
        <source>串口未打开: 请先在主窗口选择并打开串口</source>
        <translation>序列埠未開啟: 請先在主視窗選擇並開啟序列埠</translation>
    </message>
    <message>
        <source>正在自动查找, 请等查找结束后再试</source>
        <translation>正在自動搜尋, 請等搜尋結束後再試</translation>
    </message>
    <message>
        <source>已取消打开串口: %1 (%2)</source>
        <translation>已取消開啟序列埠: %1 (%2)</translation>
    </message>
    <message>
        <source>现场配置…</source>
        <translation>現場設定…</translation>
    </message>
</context>
<context>
    <name>frmSite</name>
    <message>
        <source>此交换机已不在清单中</source>
        <translation>此交換器已不在清單中</translation>
    </message>
    <message>
        <source>现场正在读取, 请等读取结束后再试</source>
        <translation>現場正在讀取, 請等讀取結束後再試</translation>
    </message>
    <message>
        <source>无法打开 %1: %2</source>
        <translation>無法開啟 %1: %2</translation>
    </message>
    <message>
        <source>现场配置</source>
        <translation>現場設定</translation>
    </message>
    <message>
        <source>请打开清单或添加交换机, 然后点击“全部读取”</source>
        <translation>請開啟清單或新增交換器, 然後點選「全部讀取」</translation>
    </message>
    <message>
        <source>打开…</source>
        <translation>開啟…</translation>
    </message>
    <message>
        <source>添加…</source>
        <translation>新增…</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>刪除</translation>
    </message>
    <message>
        <source>另存为…</source>
        <translation>另存為…</translation>
    </message>
    <message>
        <source>全部读取</source>
        <translation>全部讀取</translation>
    </message>
    <message>
        <source>比较…</source>
        <translation>比較…</translation>
    </message>
    <message>
        <source>备份…</source>
        <translation>備份…</translation>
    </message>
    <message>
        <source>交换机</source>
        <translation>交換器</translation>
    </message>
    <message>
        <source>清单 %1 中没有交换机 (每行一台: 名称 端口 [address=N])</source>
        <translation>清單 %1 中沒有交換器 (每行一台: 名稱 埠 [address=N])</translation>
    </message>
    <message>
        <source>有整机配置窗口正在工作, 请等它结束后再打开清单</source>
        <translation>有整機設定視窗正在工作, 請等它結束後再開啟清單</translation>
    </message>
    <message>
        <source>打开清单</source>
        <translation>開啟清單</translation>
    </message>
    <message>
        <source>清单 (*.txt *.inventory);;所有文件 (*)</source>
        <translation>清單 (*.txt *.inventory);;所有檔案 (*)</translation>
    </message>
    <message>
        <source>已打开 %1: %2 台交换机</source>
        <translation>已開啟 %1: %2 台交換器</translation>
    </message>
    <message>
        <source>清单中没有交换机: 请先打开清单或添加交换机</source>
        <translation>清單中沒有交換器: 請先開啟清單或新增交換器</translation>
    </message>
    <message>
        <source>另存清单</source>
        <translation>另存清單</translation>
    </message>
    <message>
        <source>保存清单失败: %1
%2</source>
        <translation>儲存清單失敗: %1
%2</translation>
    </message>
    <message>
        <source>已保存: %1</source>
        <translation>已儲存: %1</translation>
    </message>
    <message>
        <source>“%1”不能作为交换机名称: 最多 64 字节的字母、数字、“.”、“_”和“-”, 不以“.”或“-”开头</source>
        <translation>「%1」不能作為交換器名稱: 最多 64 位元組的字母、數字、「.」、「_」和「-」, 不以「.」或「-」開頭</translation>
    </message>
    <message>
        <source>清单中已有名为“%1”的交换机</source>
        <translation>清單中已有名為「%1」的交換器</translation>
    </message>
    <message>
        <source>“%1”不是端口: 请从端口列表选择, 或输入设备文件或 rfc2217://主机:端口、tcp://主机:端口</source>
        <translation>「%1」不是埠: 請從埠列表選擇, 或輸入裝置檔案或 rfc2217://主機:埠、tcp://主機:埠</translation>
    </message>
    <message>
        <source>地址“%1”无效: 地址是 0 到 247 的整数</source>
        <translation>地址「%1」無效: 地址是 0 到 247 的整數</translation>
    </message>
    <message>
        <source>已添加 %1</source>
        <translation>已新增 %1</translation>
    </message>
    <message>
        <source>添加交换机</source>
        <translation>新增交換器</translation>
    </message>
    <message>
        <source>可不填</source>
        <translation>可不填</translation>
    </message>
    <message>
        <source>名称:</source>
        <translation>名稱:</translation>
    </message>
    <message>
        <source>端口:</source>
        <translation>埠:</translation>
    </message>
    <message>
        <source>地址:</source>
        <translation>地址:</translation>
    </message>
    <message>
        <source>请先在列表中选择要删除的交换机</source>
        <translation>請先在列表中選擇要刪除的交換器</translation>
    </message>
    <message>
        <source>%1 的整机配置窗口正在工作, 请等它结束后再删除</source>
        <translation>%1 的整機設定視窗正在工作, 請等它結束後再刪除</translation>
    </message>
    <message>
        <source>已删除 %1 台交换机</source>
        <translation>已刪除 %1 台交換器</translation>
    </message>
    <message>
        <source>端口列表中没有 COM%1</source>
        <translation>埠列表中沒有 COM%1</translation>
    </message>
    <message>
        <source>主窗口正在使用此端口 (%1): 请先在主窗口关闭串口</source>
        <translation>主視窗正在使用此埠 (%1): 請先在主視窗關閉序列埠</translation>
    </message>
    <message>
        <source>选择配置文件夹 (每台交换机一个 名称.json)</source>
        <translation>選擇設定資料夾 (每台交換器一個 名稱.json)</translation>
    </message>
    <message>
        <source>以下配置文件无法使用, 未发送任何数据:</source>
        <translation>以下設定檔無法使用, 未傳送任何資料:</translation>
    </message>
    <message>
        <source>选择备份文件夹</source>
        <translation>選擇備份資料夾</translation>
    </message>
    <message>
        <source>无法写入文件夹 %1: %2</source>
        <translation>無法寫入資料夾 %1: %2</translation>
    </message>
    <message>
        <source>等待端口</source>
        <translation>等待埠</translation>
    </message>
    <message>
        <source>%1: 没有可以连接的交换机</source>
        <translation>%1: 沒有可以連線的交換器</translation>
    </message>
    <message>
        <source>正在读取 %1 台交换机…</source>
        <translation>正在讀取 %1 台交換器…</translation>
    </message>
    <message>
        <source>正在读取并比较 %1 台交换机…</source>
        <translation>正在讀取並比較 %1 台交換器…</translation>
    </message>
    <message>
        <source>正在读取并备份 %1 台交换机…</source>
        <translation>正在讀取並備份 %1 台交換器…</translation>
    </message>
    <message>
        <source>读取结束</source>
        <translation>讀取結束</translation>
    </message>
    <message>
        <source>比较结束</source>
        <translation>比較結束</translation>
    </message>
    <message>
        <source>备份结束</source>
        <translation>備份結束</translation>
    </message>
    <message>
        <source>已中断</source>
        <translation>已中斷</translation>
    </message>
    <message>
        <source>%1: %2 台正常, %3 台不同, %4 台未读取</source>
        <translation>%1: %2 台正常, %3 台不同, %4 台未讀取</translation>
    </message>
    <message>
        <source>已备份 %1 台交换机到 %2</source>
        <translation>已備份 %1 台交換器到 %2</translation>
    </message>
    <message>
        <source>部分备份失败:</source>
        <translation>部分備份失敗:</translation>
    </message>
    <message>
        <source>无法连接 %1: 没有可用的串口库</source>
        <translation>無法連線 %1: 沒有可用的序列埠程式庫</translation>
    </message>
    <message>
        <source>整机配置 - %1</source>
        <translation>整機設定 - %1</translation>
    </message>
    <message>
        <source>写入…</source>
        <translation>寫入…</translation>
    </message>
    <message>
        <source>将文件夹 %1 中的配置写入以下 %2 台交换机? 每台先读取, 只写入不同的设置, 写入后核对。</source>
        <translation>將資料夾 %1 中的設定寫入以下 %2 台交換器? 每台先讀取, 只寫入不同的設定, 寫入後核對。</translation>
    </message>
    <message>
        <source>写入配置</source>
        <translation>寫入設定</translation>
    </message>
    <message>
        <source>正在写入 %1 台交换机…</source>
        <translation>正在寫入 %1 台交換器…</translation>
    </message>
    <message>
        <source>写入结束</source>
        <translation>寫入結束</translation>
    </message>
    <message>
        <source>%1: %2 台已写入, %3 台无需写入, %4 台未完成</source>
        <translation>%1: %2 台已寫入, %3 台無需寫入, %4 台未完成</translation>
    </message>
    <message>
        <source>已取消打开 %1</source>
        <translation>已取消開啟 %1</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>讀取</translation>
    </message>
    <message>
        <source>此窗口在工作时自己打开 %1 (交换机须处于设置模式): 请点击“全部读取”</source>
        <translation>此視窗在工作時自行開啟 %1 (交換器須處於設定模式): 請點選「全部讀取」</translation>
    </message>
</context>
<context>
    <name>frmSplash</name>
    <message>
        <source>版权信息</source>
        <translation>版權資訊</translation>
    </message>
    <message>
        <source>KT540 多主机数据缓存交换器 调试软件 Velmora</source>
        <translation>KT540 多主機資料緩衝交換器 設定軟體 Velmora</translation>
    </message>
</context>
<context>
    <name>frmWholeSwitch</name>
    <message>
        <source>整机配置</source>
        <translation>整機設定</translation>
    </message>
    <message>
        <source>请先在主窗口打开串口并进入设置, 然后点击“全部读取”</source>
        <translation>請先在主視窗開啟序列埠並進入設定, 然後點選「全部讀取」</translation>
    </message>
    <message>
        <source>全部读取</source>
        <translation>全部讀取</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>寫入</translation>
    </message>
    <message>
        <source>打开…</source>
        <translation>開啟…</translation>
    </message>
    <message>
        <source>另存为…</source>
        <translation>另存為…</translation>
    </message>
    <message>
        <source>%1 到 %2</source>
        <translation>%1 到 %2</translation>
    </message>
    <message>
        <source>端口参数</source>
        <translation>埠參數</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>錯誤</translation>
    </message>
    <message>
        <source>正在读取整机配置…</source>
        <translation>正在讀取整機設定…</translation>
    </message>
    <message>
        <source>整机读取</source>
        <translation>整機讀取</translation>
    </message>
    <message>
        <source>已读取整机配置 (交换机拒绝一次读取全部, 已逐项读取)</source>
        <translation>已讀取整機設定 (交換器拒絕一次讀取全部, 已逐項讀取)</translation>
    </message>
    <message>
        <source>已读取整机配置</source>
        <translation>已讀取整機設定</translation>
    </message>
    <message>
        <source>表中没有数值: 请先全部读取或打开配置文件</source>
        <translation>表中沒有數值: 請先全部讀取或開啟設定檔</translation>
    </message>
    <message>
        <source>正在写入…</source>
        <translation>正在寫入…</translation>
    </message>
    <message>
        <source>打开配置</source>
        <translation>開啟設定</translation>
    </message>
    <message>
        <source>配置文件 (*.json);;所有文件 (*)</source>
        <translation>設定檔 (*.json);;所有檔案 (*)</translation>
    </message>
    <message>
        <source>已打开 %1: %2 项与交换机不同 (已标出)</source>
        <translation>已開啟 %1: %2 項與交換器不同 (已標出)</translation>
    </message>
    <message>
        <source>已打开 %1 (尚未读取交换机, 无法比较)</source>
        <translation>已開啟 %1 (尚未讀取交換器, 無法比較)</translation>
    </message>
    <message>
        <source>另存为</source>
        <translation>另存為</translation>
    </message>
    <message>
        <source>保存配置失败: %1
%2</source>
        <translation>儲存設定失敗: %1
%2</translation>
    </message>
    <message>
        <source>已保存: %1</source>
        <translation>已儲存: %1</translation>
    </message>
    <message>
        <source>线路时间…</source>
        <translation>線路時間…</translation>
    </message>
    <message>
        <source>等待上电…</source>
        <translation>等待通電…</translation>
    </message>
    <message>
        <source>反复发送“进入设置”, 直到交换机上电后应答, 然后全部读取</source>
        <translation>反覆傳送「進入設定」, 直到交換器通電後回應, 然後全部讀取</translation>
    </message>
    <message numerus="yes">
        <source>表中的配置有 %n 个错误:</source>
        <translation>
            <numerusform>表中的設定有 %n 個錯誤:</numerusform>
        </translation>
    </message>
    <message>
        <source>仍要写入交换机吗?</source>
        <translation>仍要寫入交換器嗎?</translation>
    </message>
    <message>
        <source>未写入: 表中的配置有错误</source>
        <translation>未寫入: 表中的設定有錯誤</translation>
    </message>
    <message>
        <source>请给交换机上电; 若已上电, 请先断电再上电。
正在反复发送“进入设置”, 交换机应答后即全部读取。
还剩 %1 秒</source>
        <translation>請為交換器通電; 若已通電, 請先斷電再通電。
正在反覆傳送「進入設定」, 交換器回應後即全部讀取。
還剩 %1 秒</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>等待上电</source>
        <translation>等待通電</translation>
    </message>
    <message>
        <source>正在等待上电…</source>
        <translation>正在等待通電…</translation>
    </message>
    <message numerus="yes">
        <source>进入设置: 第一次之后又发送了 %n 次, 交换机应答:</source>
        <translation>
            <numerusform>進入設定: 第一次之後又傳送了 %n 次, 交換器回應:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>进入设置: 第一次之后又发送了 %n 次</source>
        <translation>
            <numerusform>進入設定: 第一次之後又傳送了 %n 次</numerusform>
        </translation>
    </message>
    <message>
        <source>, 交换机已应答, 已进入设置模式</source>
        <translation>, 交換器已回應, 已進入設定模式</translation>
    </message>
    <message>
        <source>, 已取消</source>
        <translation>, 已取消</translation>
    </message>
    <message>
        <source>, 已中断</source>
        <translation>, 已中斷</translation>
    </message>
    <message>
        <source>, %1 秒内没有应答: 交换机是否已接好并已重新上电?</source>
        <translation>, %1 秒內沒有回應: 交換器是否已接好並已重新通電?</translation>
    </message>
    <message>
        <source>进入设置</source>
        <translation>進入設定</translation>
    </message>
    <message>
        <source>无法创建文件</source>
        <translation>無法建立檔案</translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <translation>磁碟空間不足</translation>
    </message>
    <message>
        <source>写入失败</source>
        <translation>寫入失敗</translation>
    </message>
    <message>
        <source>实时温度</source>
        <translation>即時溫度</translation>
    </message>
    <message>
        <source>硬件随机编号</source>
        <translation>硬體隨機編號</translation>
    </message>
    <message>
        <source>模块温度</source>
        <translation>模組溫度</translation>
    </message>
</context>
</TS>
